#pragma once
// A function body run in a tab view's top frame, in a named script world (or the page's own,
// for none), with string arguments: what the extensions' tab interfaces do in a tab.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veska::webkitgtk {

// Runs body as an async function; done gets its string result (a promise's, once settled), or
// none and the error's message.
void call_in_tab(WebKitWebView* view, const char* world, const std::string& body,
                 const std::vector<std::pair<const char*, std::string>>& arguments,
                 std::function<void(std::optional<std::string>, std::string)> done);

}  // namespace veska::webkitgtk
