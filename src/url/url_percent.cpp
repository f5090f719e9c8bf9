/*
 * Copies URL text onto the end of a caller's string, either percent-encoding the bytes of a chosen
 * set or turning escapes back into bytes.
 */
#include "url/url_percent.hpp"

namespace veska::url::detail {

void append_encoded(std::string& out, std::string_view input, EncodeSet set) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (in_set(input[i], set)) {
            out.append(input.substr(run, i - run));
            append_encoded_byte(out, input[i]);
            run = i + 1;
        }
    }
    // Copies what follows the last encoded byte, or the whole input if none was encoded.
    out.append(input.substr(run));
}

void append_decoded(std::string& out, std::string_view input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        // An escape needs two more bytes, so a final "%4" stays. Output is not decoded again:
        // "%2541" gives "%41".
        if (input[i] == '%' && i + 2 < input.size()) {
            const int high = hex_digit_value(input[i + 1]);
            const int low = hex_digit_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(input[i]);
    }
}

}  // namespace veska::url::detail
