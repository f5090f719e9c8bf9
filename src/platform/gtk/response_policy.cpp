#include "platform/gtk/response_policy.hpp"

#include <libsoup/soup.h>

namespace veska::gtk {

bool download_instead(WebKitResponsePolicyDecision* decision) {
    if (webkit_response_policy_decision_is_mime_type_supported(decision))
        return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    // No content, or the server's error text: nothing worth a file, as in other browsers.
    // Status 0 is a response without HTTP (blob:, data: in a frame).
    return status != SOUP_STATUS_NO_CONTENT && status != SOUP_STATUS_RESET_CONTENT && status < 400;
}

}  // namespace veska::gtk
