#pragma once
// The web-process side of extensions' webRequest listeners: reports every request that a
// listener may see to the UI process and, where a blocking listener sees it, waits for the
// answer (cancel, redirect, request headers) with a deadline, after which the request goes on
// unchanged (web_request_protocol.hpp).

#include <webkit2/webkit-web-extension.h>

namespace veska::webkitgtk::webprocess {

// Once, when the module starts: opens the channel to the UI process.
void start_web_requests(WebKitWebExtension* extension);

// The ad blocker's decision of a request, taken again for the address an extension redirects
// it to, so that a redirect never reaches a blocked host.
using RequestDecision = gboolean (*)(WebKitWebPage*, WebKitURIRequest*, WebKitURIResponse*,
                                     gpointer);

// For each page: decides its requests after the ad blocker has.
void watch_web_requests(WebKitWebPage* page, RequestDecision decide_again);

}  // namespace veska::webkitgtk::webprocess
