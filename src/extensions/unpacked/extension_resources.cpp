/*
 * Answers the questions that come up when a file of an extension is requested: whether a given
 * page may load it, which MIME type it has and what its address is. web_accessible combines
 * glob_matches on the file's path with address_regex on the page's address; content_type and
 * extension_url work from the path text alone. No function here touches the disk or keeps state.
 */
#include "extensions/unpacked/extension_resources.hpp"

#include <algorithm>
#include <regex>

namespace veska::extensions {

bool glob_matches(std::string_view glob, std::string_view text) {
    // Iterative wildcard match: the last star takes what the rest cannot.
    std::size_t g = 0, t = 0, star = std::string_view::npos, from = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a "*" in the text cannot use up the
        // glob's star as an ordinary character.
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            from = t;
        } else if (g < glob.size() && glob[g] == text[t]) {
            ++g;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the rest of the glob starts
            // over. With "*.js" and "a.js.js" the glob is used up after "a.js", so the star grows
            // until it holds "a.js" and the final ".js" matches.
            g = star + 1;
            t = ++from;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

// Each entry stands alone: one that lists the path but not the page does not refuse it, and a
// later entry may still allow it.
bool web_accessible(const std::vector<WebAccessible>& lists, std::string_view path,
                    std::string_view page_address) {
    const std::string address(page_address);
    for (const auto& list : lists) {
        const bool listed = std::any_of(list.globs.begin(), list.globs.end(),
                                        [&](const auto& glob) { return glob_matches(glob, path); });
        if (!listed)
            continue;
        if (list.any_page)
            return true;
        for (const auto& pattern : list.pages) {
            // An empty address passes only through any_page. The expression is anchored at both
            // ends, so regex_search still has to match the whole address, which must have the form
            // address_regex describes.
            if (!address.empty() && std::regex_search(address, std::regex(address_regex(pattern))))
                return true;
        }
    }
    return false;
}

std::string_view content_type(std::string_view path) {
    struct Type {
        std::string_view suffix, type;
    };
    // Suffixes here have to be lower case and include the dot, as the lookup lowers the file's
    // suffix and compares for equality.
    static constexpr Type kTypes[] = {
        {".html", "text/html"},      {".htm", "text/html"},       {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".css", "text/css"},        {".json", "application/json"},
        {".txt", "text/plain"},      {".svg", "image/svg+xml"},   {".png", "image/png"},
        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},
        {".webp", "image/webp"},     {".ico", "image/x-icon"},    {".wasm", "application/wasm"},
        {".woff", "font/woff"},      {".woff2", "font/woff2"},    {".ttf", "font/ttf"},
        {".otf", "font/otf"},        {".xml", "application/xml"}, {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},       {".wav", "audio/wav"},       {".mp4", "video/mp4"},
        {".webm", "video/webm"},
    };
    const auto slash = path.rfind('/');
    // Only the last path part counts, so the dot in "v1.2/LICENSE" is not taken for a suffix;
    // "lib/x.min.JS" gives ".js".
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string suffix(name.substr(dot));
        std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& type : kTypes) {
            if (type.suffix == suffix)
                return type.type;
        }
    }
    return "application/octet-stream";
}

// Takes a raw relative path without a leading "/". Slashes stay, while "?", "#" and "%" are
// encoded so that they remain part of the path: "a b#1.js" becomes "a%20b%231.js". A path that is
// already encoded would be encoded twice.
std::string extension_url(std::string_view id, std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = std::string(kExtensionScheme) + "://" + std::string(id) + "/";
    for (const char c : path) {
        // As unsigned, bytes from 0x80 up give valid kHex indexes, and each byte of a UTF-8
        // character is encoded by itself.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view("-._~/!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    return out;
}

}  // namespace veska::extensions
