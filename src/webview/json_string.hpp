#pragma once
// Texts as JSON strings, the one way a text goes into a script or a JSON text of ours: page
// calls and the extension list.

#include <string>
#include <string_view>

namespace veska::webview {

// Appends text as a JSON string: only '"', '\\' and U+0000..U+001F are escaped (the short
// escapes where JSON has them, else \u00xx in lower case); everything else, non-ASCII bytes
// included, is copied unchanged.
void append_json_string(std::string& out, std::string_view text);

}  // namespace veska::webview
