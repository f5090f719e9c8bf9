#pragma once
// What the extensions' own documents (backgrounds, popups, options pages) share: calls into
// their page, and the rule that keeps them on their extension's origin.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veska::webkitgtk {

// Calls the page's function of that name with one text, if the page has it; done gets its
// string result, or nothing (no such function, another result, or the view went away).
void call_page_function(WebKitWebView* view, const char* function, const std::string& text,
                        GCancellable* cancellable,
                        std::function<void(std::optional<std::string>)> done);

// The policy decision of an extension document: navigations stay on `origin` (and its frames'
// empty documents), new windows are refused, and what WebKit cannot show is never downloaded.
// TRUE: decided here.
gboolean keep_to_origin(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        std::string_view origin);

}  // namespace veska::webkitgtk
