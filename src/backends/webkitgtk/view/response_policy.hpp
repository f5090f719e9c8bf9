#pragma once
// The engine's side of the download decision (webview/behaviour/download_decision.hpp).

#include <webkit2/webkit2.h>

namespace veska::webkitgtk {

// True when WebKit would drop the response and it is to be saved as a download instead.
bool download_instead(WebKitResponsePolicyDecision* decision);

}  // namespace veska::webkitgtk
