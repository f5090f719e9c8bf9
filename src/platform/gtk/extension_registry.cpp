/*
 * Stores the installed extensions as a JSON array of objects with a folder and a name, in list
 * order. Writing replaces the whole array; reading is lenient and skips entries it cannot use, so
 * one bad entry does not cost the others.
 */
#include "platform/gtk/extension_registry.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <nlohmann/json.hpp>

namespace veska::gtk {

using nlohmann::json;

std::filesystem::path registry_path(const std::filesystem::path& web_data_folder) {
    return web_data_folder / "extensions.json";
}

std::vector<RegisteredExtension> read_registry(const std::filesystem::path& file) {
    std::vector<RegisteredExtension> out;
    g_autofree char* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr))
        return out;
    // Parsing without exceptions gives a discarded value for malformed text. That is no array, so
    // the result is an empty list.
    const auto value = json::parse(contents, contents + length, nullptr, false);
    if (!value.is_array())
        return out;
    for (const auto& entry : value) {
        // The folder is required; a missing name just stays empty.
        if (!entry.is_object() || !entry.contains("folder") || !entry["folder"].is_string())
            continue;
        RegisteredExtension extension;
        extension.folder = entry["folder"].get<std::string>();
        if (entry.contains("name") && entry["name"].is_string())
            extension.name = entry["name"].get<std::string>();
        out.push_back(std::move(extension));
    }
    return out;
}

bool write_registry(const std::filesystem::path& file,
                    const std::vector<RegisteredExtension>& extensions) {
    auto value = json::array();
    for (const auto& extension : extensions)
        value.push_back({{"folder", extension.folder}, {"name", extension.name}});
    // The default handler would throw on invalid UTF-8; this one substitutes U+FFFD.
    const auto text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    // Also succeeds when the folder already exists.
    if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0)
        return false;
    return g_file_set_contents_full(
        file.c_str(), text.data(), static_cast<gssize>(text.size()),
        static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                           G_FILE_SET_CONTENTS_DURABLE),
        0600, nullptr);
}

}  // namespace veska::gtk
