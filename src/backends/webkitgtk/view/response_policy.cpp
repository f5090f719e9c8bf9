/*
 * Feeds WebKit's facts about a response into the shared download rule, which on_decide_policy asks
 * before a response is shown.
 */
#include "backends/webkitgtk/view/response_policy.hpp"

#include "webview/behaviour/download_decision.hpp"

namespace veska::webkitgtk {

bool download_instead(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    // Status 0 stands for a missing response object.
    return webview::download_instead(
        webkit_response_policy_decision_is_mime_type_supported(decision),
        response ? webkit_uri_response_get_status_code(response) : 0);
}

}  // namespace veska::webkitgtk
