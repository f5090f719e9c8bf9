#pragma once
// UTF-8 checks for the URL parser.

#include <string>
#include <string_view>

namespace veska::url::detail {

// True for well-formed UTF-8 (no surrogates, overlong forms or truncated sequences).
bool is_valid_utf8(std::string_view text);

// Appends text to out with every ill-formed sequence replaced by U+FFFD, the way a UTF-8
// decoder followed by an encoder would.
void append_utf8_repaired(std::string& out, std::string_view text);

}  // namespace veska::url::detail
