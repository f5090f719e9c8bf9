/*
 * Sorts WebView2's navigation error statuses into the smaller set of reasons in
 * webview::LoadFailure. It is a plain switch without state: several statuses can share one reason,
 * and whatever has no reason of its own leaves the switch and becomes Unknown.
 */
#include "backends/webview2/view/load_failure.hpp"

namespace veska::webview2 {

webview::LoadFailure load_failure(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    using webview::LoadFailure;
    switch (status) {
        // Certificate trouble of either side counts as Insecure, a faulty client certificate as
        // well as an expired server one.
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return LoadFailure::Insecure;
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
            return LoadFailure::HostNotFound;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
            return LoadFailure::Refused;
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
            return LoadFailure::TimedOut;
        // A lost network connection and a server out of reach get the same reason.
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
            return LoadFailure::Unreachable;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
            return LoadFailure::Interrupted;
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
            return LoadFailure::Proxy;
        // Cancelled (a newer navigation, a refused one, a download, a blocked document's 204)
        // or answered by the server's own page (a login that was not given): no error page.
        case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
            return LoadFailure::Silent;
        // These are listed in place of a default label, so a compiler that checks enum switches
        // can point out a status added to the enum later. At run time a value without a case also
        // ends at Unknown.
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
            break;
    }
    return LoadFailure::Unknown;
}

}  // namespace veska::webview2
