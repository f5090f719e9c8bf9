#pragma once
// The list of installed extensions, kept in the Web user-data folder so that they come back at
// the next start, in the order they were installed.

#include <filesystem>
#include <string>
#include <vector>

namespace veska::extensions {

struct RegisteredExtension {
    std::string folder;  // absolute, links resolved
    std::string name;    // as last read; shown when the folder can no longer be read
    // As last read (from the manifest's key or the path); empty in lists of older versions.
    std::string id;
};

// web_data_folder/extensions.json
std::filesystem::path registry_path(const std::filesystem::path& web_data_folder);

// Missing or unreadable: no extensions.
std::vector<RegisteredExtension> read_registry(const std::filesystem::path& file);

// Replaces the file whole (a new file renamed over the old), creating its folder when needed.
bool write_registry(const std::filesystem::path& file,
                    const std::vector<RegisteredExtension>& extensions);

}  // namespace veska::extensions
