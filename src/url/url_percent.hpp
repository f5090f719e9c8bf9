#pragma once
// Percent-encode sets of the URL parser and the byte-wise encoders that apply them.
// Every set encodes all bytes from 0x7F up, so a UTF-8 code point is either copied whole
// or encoded byte by byte; working on bytes gives the same result as working on code points.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace veska::url::detail {

// One bit per set; a byte is encoded in a set when its bit is on in kEncodeTable.
enum EncodeSet : std::uint8_t {
    kC0ControlSet = 1,
    kFragmentSet = 2,
    kQuerySet = 4,
    kSpecialQuerySet = 8,
    kPathSet = 16,
    kUserinfoSet = 32,
};

namespace table {

constexpr void mark(std::array<std::uint8_t, 256>& t, std::string_view bytes, std::uint8_t bits) {
    for (char c : bytes) {
        t[static_cast<unsigned char>(c)] |= bits;
    }
}

constexpr std::array<std::uint8_t, 256> make() {
    std::array<std::uint8_t, 256> t{};
    constexpr std::uint8_t all =
        kC0ControlSet | kFragmentSet | kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet;
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c > 0x7E) {
            t[c] = all;
        }
    }
    // The query, path and userinfo sets each contain the one before; the fragment set and the
    // special-query set stand beside them.
    mark(t, " \"<>`", kFragmentSet);
    constexpr std::uint8_t from_query = kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet;
    mark(t, " \"#<>", from_query);
    mark(t, "'", kSpecialQuerySet);
    constexpr std::uint8_t from_path = kPathSet | kUserinfoSet;
    mark(t, "?^`{}", from_path);
    mark(t, "/:;=@[\\]|", kUserinfoSet);
    return t;
}

}  // namespace table

inline constexpr std::array<std::uint8_t, 256> kEncodeTable = table::make();

inline bool in_set(char c, EncodeSet set) {
    return (kEncodeTable[static_cast<unsigned char>(c)] & set) != 0;
}

inline void append_encoded_byte(std::string& out, char c) {
    constexpr char hex[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(c);
    const char triple[3] = {'%', hex[b >> 4], hex[b & 15]};
    out.append(triple, 3);
}

inline void append_encoded(std::string& out, char c, EncodeSet set) {
    if (in_set(c, set)) {
        append_encoded_byte(out, c);
    } else {
        out.push_back(c);
    }
}

// Appends input to out, percent-encoding the bytes in set; plain runs are copied in one piece.
void append_encoded(std::string& out, std::string_view input, EncodeSet set);

// The value of an ASCII hex digit in either case, or -1.
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Appends the percent-decoding of input to out ("%" not followed by two hex digits stays).
void append_decoded(std::string& out, std::string_view input);

}  // namespace veska::url::detail
