#pragma once
// The web-process side of declarativeNetRequest: the rules of every extension, as the UI
// process sends them, decide each request of a page in send-request after the ad blocker. A
// redirect rewrites the request's address, modifyHeaders changes its headers; block, allow and
// upgradeScheme are WebKit's content rule lists' work, which run before send-request and know
// each load's type; a block is done here only where the request's type is certain.

#include <webkit2/webkit-web-extension.h>

namespace veska::webkitgtk::net_request {

// The rules' text (extensions::dnr::web_process_rules); a text that does not read is none.
void set_rules(const char* text);

// Connects the page's send-request after the ad blocker's.
void watch(WebKitWebPage* page);

// Whether a content blocker's report on this page counts as a blocked request: extensions'
// rules are there, and the page is no extension's own.
bool counts(WebKitWebPage* page);

// Whether the content blocker's report (its console text) names a load not yet reported for
// the page's document: the preload scanner's request of a script that a rule list blocks is
// made again by the parser, and WebKit reports both. WebSockets count every time.
bool first_block(WebKitWebPage* page, const char* report);

}  // namespace veska::webkitgtk::net_request
