#pragma once
// manifest.json of an unpacked extension: its name (localized through _locales), its version
// and its content scripts with the texts of their files. A folder whose manifest is not valid
// gives an error, and the extension is refused.

#include <filesystem>
#include <string>
#include <vector>

#include "contract/status.hpp"
#include "extensions/unpacked/extension_match.hpp"

namespace veska::extensions {

struct ScriptFile {
    std::string path;  // as the manifest names it, relative to the folder
    std::string text;  // UTF-8
};

struct ContentScript {
    enum class RunAt { DocumentStart, DocumentEnd, DocumentIdle };

    ScriptTarget target;
    std::vector<ScriptFile> js;
    std::vector<ScriptFile> css;
    RunAt run_at = RunAt::DocumentIdle;
    bool all_frames = false;
};

struct Manifest {
    std::string name;
    std::string version;
    std::vector<ContentScript> content_scripts;
};

// Reads folder/manifest.json and every file its content scripts list, only from inside the
// folder and within the sizes of extension_files.hpp. The name, localized, is at most 255
// characters.
Expected<Manifest> read_manifest(const std::filesystem::path& folder);

}  // namespace veska::extensions
