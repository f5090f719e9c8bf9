/*
 * Makes a file name out of the one suggested for a download and finds a path for it that is not in
 * use. safe_file_name cleans and shortens the name; unique_path numbers it until it is free.
 * unique_path takes its name as given, so a suggested name has to go through safe_file_name first.
 */
#include "webview/pages/download_names.hpp"

#include <filesystem>
#include <system_error>

#include "files/utf8_path.hpp"
#include "url/url.hpp"

namespace veska::webview {
namespace {

constexpr std::size_t kMaxNameBytes = 200;

}  // namespace

std::string safe_file_name(std::string_view suggested) {
    // Only the last path component counts; separators of either kind end a component.
    const auto slash = suggested.find_last_of("/\\");
    // A suggestion that ends in a separator leaves nothing here and becomes "download" at the end.
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string kept;
    for (const char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        kept += c;
    }
    // Invalid bytes become replacement characters first, so that the length cut below counts
    // the bytes the name really has.
    std::string name;
    url::append_utf8_repaired(name, kept);
    // Names made only of dots, such as "..", become empty, and ".profile" loses its dot.
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(0, 1);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.size() > kMaxNameBytes) {
        // Keep the extension, cut the stem on a UTF-8 character boundary.
        const auto dot = name.rfind('.');
        // An ending counts as an extension only up to 16 bytes, dot included, so the stem always
        // keeps most of the room: with ".pdf" it gets 196 bytes.
        std::string extension =
            dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
        std::string stem = name.substr(0, kMaxNameBytes - extension.size());
        // Drops the continuation bytes at the cut, then their lead byte below, so no partial
        // character stays before the extension.
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) {
            stem.pop_back();
        }
        if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0)
            stem.pop_back();
        name = stem + extension;
    }
    return name.empty() ? "download" : name;
}

std::string unique_path(const std::string& folder, const std::string& name,
                        std::string_view partial_suffix) {
    const auto dot = name.rfind('.');
    // A dot in first place starts no extension. Only the last dot counts: "a.tar.gz" becomes
    // "a.tar (1).gz".
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : "";
    const auto taken = [](const std::filesystem::path& path) {
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone still takes its
        // name.
        return std::filesystem::exists(std::filesystem::symlink_status(path, error));
    };
    for (unsigned n = 0;; ++n) {
        const std::string candidate =
            n == 0 ? name : stem + " (" + std::to_string(n) + ")" + extension;
        const auto path = files::path_from_utf8(folder) / files::path_from_utf8(candidate);
        if (taken(path))
            continue;
        // A name is also passed over while its partial file exists: with the suffix ".part",
        // "a.zip.part" alone leads to "a (1).zip".
        if (!partial_suffix.empty() &&
            taken(files::path_from_utf8(folder) /
                  files::path_from_utf8(candidate + std::string(partial_suffix))))
            continue;
        return files::utf8_of(path);
    }
}

}  // namespace veska::webview
