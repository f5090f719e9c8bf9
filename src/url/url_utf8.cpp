/*
 * Checks and repairs UTF-8 with one shared step that measures the sequence at a position. The
 * validator stops at the first ill-formed sequence, while the repairer puts U+FFFD in its place
 * and goes on after it.
 */
#include "url/url.hpp"

namespace veska::url {

namespace {

// The length of the well-formed sequence at text[i], or 0 when the bytes there are ill-formed.
// On 0, *bad is set to the number of bytes that make up the maximal ill-formed subpart.
std::size_t sequence_length(std::string_view text, std::size_t i, std::size_t* bad) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        return 1;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        needed = 2;
        // The second byte is limited to refuse overlong forms after 0xE0 and surrogates after
        // 0xED.
        lower = b == 0xE0 ? 0xA0 : 0x80;
        upper = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        needed = 3;
        // Likewise 0xF0 must not start an overlong form, and 0xF4 must not go beyond U+10FFFF.
        lower = b == 0xF0 ? 0x90 : 0x80;
        upper = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        *bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= needed; ++k) {
        if (i + k >= text.size()) {
            *bad = k;
            return 0;
        }
        const auto t = static_cast<unsigned char>(text[i + k]);
        if (t < lower || t > upper) {
            *bad = k;
            return 0;
        }
        // The narrower range applies to the second byte alone.
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i, &bad);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

void append_utf8_repaired(std::string& out, std::string_view text) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i, &bad);
        if (length == 0) {
            out.append("\xEF\xBF\xBD");
            // bad is at least 1, so the loop advances. For E2 82 41 it is 2: one U+FFFD replaces
            // two bytes and "A" is kept.
            i += bad;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
}

}  // namespace veska::url
