/*
 * Writes a text as a quoted JSON string in one pass, copying unescaped stretches whole and
 * breaking only at bytes that need an escape.
 */
#include "webview/json_string.hpp"

#include <array>

namespace veska::webview {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out.push_back('"');
    // Start of the stretch not yet copied; it moves past each escaped byte.
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly fall below
        // 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, plain_from, i - plain_from);
        plain_from = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    // Copies the tail after the last escape; empty text yields just the two quotes.
    out.append(text, plain_from, text.size() - plain_from);
    out.push_back('"');
}

}  // namespace veska::webview
