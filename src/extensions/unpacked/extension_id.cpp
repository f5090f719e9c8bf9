/*
 * Derives an extension's id from bytes and checks whether a text looks like one. A folder path is
 * hashed as it stands, while a manifest key is first freed of its PEM lines and decoded from
 * base64; both then go through id_of. Only the key's way can fail, and it then gives nothing.
 */
#include "extensions/unpacked/extension_id.hpp"

#include <algorithm>

#include "base/sha256.hpp"

namespace veska::extensions {

namespace {

// Half the digest is enough: 16 bytes give 32 letters, the high nibble first, so 0x1f becomes
// "bp".
std::string id_of(std::string_view bytes) {
    const auto digest = base::sha256(bytes);
    std::string id;
    id.reserve(32);
    for (std::size_t i = 0; i < 16; ++i) {
        id.push_back(static_cast<char>('a' + (digest[i] >> 4)));
        id.push_back(static_cast<char>('a' + (digest[i] & 0x0f)));
    }
    return id;
}

// The padding sign also gives -1; base64_decoded handles it before asking here.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict base64 as Chromium decodes a key: whole groups of four, padding only at the end.
std::optional<std::string> base64_decoded(std::string_view text) {
    // Without the check for empty text, an empty key would get the id of zero bytes.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int padding = 0;
        unsigned group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            int value = 0;
            // Padding counts as value 0, so the group still fills 24 bits. Once one "=" is seen,
            // another character in the group is refused.
            if (c == '=' && last && i >= 2) {
                ++padding;
            } else if (padding || (value = base64_value(c)) < 0) {
                return std::nullopt;
            }
            group = group << 6 | static_cast<unsigned>(value);
        }
        // "TWE=" gives the group 0x4D6100 with one padding: 0x4D and 0x61 are written, the last
        // byte is not.
        out.push_back(static_cast<char>(group >> 16));
        if (padding < 2)
            out.push_back(static_cast<char>(group >> 8 & 0xff));
        if (padding < 1)
            out.push_back(static_cast<char>(group & 0xff));
    }
    return out;
}

bool ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string extension_id_for_path(std::string_view absolute_path) {
    return id_of(absolute_path);
}

std::optional<std::string> extension_id_for_key(std::string_view key) {
    constexpr std::string_view begin = "-----BEGIN", dashes = "-----", end = "-----END";
    std::string body(key);
    if (key.starts_with(begin)) {
        // PEM: the text between the header's closing dashes and the footer, white space gone.
        const auto header_end = key.find(dashes, begin.size());
        const auto footer = key.find(end, header_end == std::string_view::npos ? 0 : header_end);
        if (header_end == std::string_view::npos || footer == std::string_view::npos)
            return std::nullopt;
        const auto from = header_end + dashes.size();
        body.assign(key.substr(from, footer - from));
        // base64_decoded refuses white space, so the line breaks of PEM must go first. A key
        // without the header is not stripped and must be bare base64.
        std::erase_if(body, ascii_space);
    }
    const auto bytes = base64_decoded(body);
    if (!bytes)
        return std::nullopt;
    // The decoded bytes are hashed, not the text, so both spellings of a key give the same id.
    return id_of(*bytes);
}

// Tells the form only, not whether such an extension exists; upper-case letters are refused.
bool is_extension_id(std::string_view text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

}  // namespace veska::extensions
