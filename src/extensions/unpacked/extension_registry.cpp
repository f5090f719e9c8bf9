/*
 * Stores the list of installed extensions as a JSON array of objects with folder, name and id, and
 * reads it back in the same order. Reading is lenient: a damaged file gives an empty list and a
 * damaged entry is dropped without losing the others. Writing takes the whole list and reports
 * failure through its result.
 */
#include "extensions/unpacked/extension_registry.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "extensions/unpacked/extension_id.hpp"
#include "files/atomic_write.hpp"
#include "files/read_file.hpp"

namespace veska::extensions {

using nlohmann::json;

std::filesystem::path registry_path(const std::filesystem::path& web_data_folder) {
    return web_data_folder / "extensions.json";
}

std::vector<RegisteredExtension> read_registry(const std::filesystem::path& file) {
    std::vector<RegisteredExtension> out;
    std::string contents;
    if (files::read_file(file, contents) != files::Read::Done)
        return out;
    // With exceptions off, a syntax error gives a discarded value, which is not an array and so
    // ends in the empty list below.
    const auto value = json::parse(contents, nullptr, false);
    if (!value.is_array())
        return out;
    for (const auto& entry : value) {
        // The folder is the one field an entry cannot do without; a missing name or an id that
        // is_extension_id refuses just stays empty.
        if (!entry.is_object() || !entry.contains("folder") || !entry["folder"].is_string())
            continue;
        RegisteredExtension extension;
        extension.folder = entry["folder"].get<std::string>();
        if (entry.contains("name") && entry["name"].is_string())
            extension.name = entry["name"].get<std::string>();
        if (entry.contains("id") && entry["id"].is_string() &&
            is_extension_id(entry["id"].get<std::string>()))
            extension.id = entry["id"].get<std::string>();
        out.push_back(std::move(extension));
    }
    return out;
}

bool write_registry(const std::filesystem::path& file,
                    const std::vector<RegisteredExtension>& extensions) {
    auto value = json::array();
    for (const auto& extension : extensions)
        value.push_back(
            {{"folder", extension.folder}, {"name", extension.name}, {"id", extension.id}});
    // The replace handler keeps dump from throwing when a string is not valid UTF-8.
    const auto text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // The error code decides, because create_directories also returns false when the folder
    // already exists.
    if (error)
        return false;
    return files::write_atomically(file, text, 0600);
}

}  // namespace veska::extensions
