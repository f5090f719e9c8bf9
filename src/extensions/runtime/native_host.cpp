/*
 * Turns a host name and an extension's id into the program to run, or into one of the fixed error
 * texts. find_native_host checks the name before building a path from it, goes through the folders
 * in order and hands the first manifest it finds to check_native_host_manifest. That first file
 * decides: when it is unreadable or refused, later folders are not tried.
 */
#include "extensions/runtime/native_host.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "files/read_file.hpp"
#include "files/utf8_path.hpp"

namespace veska::extensions {

using nlohmann::json;

bool valid_native_host_name(std::string_view name) {
    // The empty test comes first because front and back are undefined on an empty view.
    if (name.empty() || name.front() == '.' || name.back() == '.')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // No slash gets through, so the name cannot lead out of the folder it is joined to.
        // "com..x" fails at its second dot, which sees the first one before it.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok || (c == '.' && i > 0 && name[i - 1] == '.'))
            return false;
    }
    return true;
}

std::vector<std::filesystem::path> native_host_folders(std::optional<std::string> variable,
                                                       const std::filesystem::path& user_config) {
    // A variable that is set but empty counts as not set.
    if (variable && !variable->empty())
        return {files::path_from_utf8(*variable)};
    return {user_config / "chromium" / "NativeMessagingHosts",
            std::filesystem::path("/etc/chromium/native-messaging-hosts")};
}

std::string native_host_origin(std::string_view extension_id) {
    // The closing slash matters: allowed_origins is compared as exact text, so an entry without it
    // does not match.
    return "chrome-extension://" + std::string(extension_id) + "/";
}

NativeHostLookup check_native_host_manifest(std::string_view text, std::string_view name,
                                            std::string_view extension_id) {
    // A manifest that does not read as a host's is as good as none, as in Chromium.
    const NativeHostLookup not_found{std::nullopt, kNativeNotFound};
    const auto manifest = json::parse(text, nullptr, false);
    if (!manifest.is_object())
        return not_found;
    // A missing key and a value of the wrong type both come back as nothing, so the checks below
    // treat them alike.
    const auto string_of = [&](const char* key) -> std::optional<std::string> {
        const auto found = manifest.find(key);
        if (found == manifest.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    const auto own_name = string_of("name");
    const auto path = string_of("path");
    const auto type = string_of("type");
    if (!own_name || *own_name != name || !valid_native_host_name(*own_name))
        return not_found;
    if (!string_of("description"))
        return not_found;
    // Run as given: an absolute path, never looked up or handed to a shell.
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos)
        return not_found;
    // An absent type compares unequal to the text too, so it is refused here as well.
    if (type != "stdio")
        return not_found;
    const auto origins = manifest.find("allowed_origins");
    if (origins == manifest.end() || !origins->is_array())
        return not_found;
    const auto own_origin = native_host_origin(extension_id);
    bool allowed = false;
    // Does not stop at a match: a wildcard or a non-string after the extension's own origin still
    // makes the whole manifest count as not found.
    for (const auto& origin : *origins) {
        // Exact origins only: Chromium refuses wildcards there.
        if (!origin.is_string())
            return not_found;
        const auto entry = origin.get<std::string>();
        if (entry.find('*') != std::string::npos)
            return not_found;
        if (entry == own_origin)
            allowed = true;
    }
    if (!allowed)
        return {std::nullopt, kNativeForbidden};
    return {NativeHost{*own_name, *path}, {}};
}

NativeHostLookup find_native_host(std::string_view name, std::string_view extension_id,
                                  const std::vector<std::filesystem::path>& folders) {
    if (!valid_native_host_name(name))
        return {std::nullopt, kNativeInvalidName};
    for (const auto& folder : folders) {
        const auto file = folder / files::path_from_utf8(std::string(name) + ".json");
        std::error_code error;
        // exists follows links, so a link that leads nowhere counts as no file and the next folder
        // gets its turn.
        if (!std::filesystem::exists(file, error))
            continue;
        // Packages put links here (Debian's point into /usr/share); the file they lead to is read.
        const auto real = std::filesystem::canonical(file, error);
        const auto text =
            error ? std::nullopt : files::read_regular_file(real, kNativeManifestLimit);
        if (!text)
            return {std::nullopt, kNativeNotFound};
        return check_native_host_manifest(*text, name, extension_id);
    }
    return {std::nullopt, kNativeNotFound};
}

}  // namespace veska::extensions
