/*
 * Sorts the GError of a failed load into the one LoadFailure reason that
 * GtkWebView::on_load_failed acts on. Specific endings come first, then whole error domains, and
 * only a G_IO_ERROR is told apart by its code.
 */
#include "backends/webkitgtk/view/load_failure.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace veska::webkitgtk {

webview::LoadFailure load_failure(const GError* error) {
    using webview::LoadFailure;
    // A null error ends here too, so everything below may dereference error.
    if (!error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
        return LoadFailure::Silent;
    }
    if (error->domain == G_TLS_ERROR)
        return LoadFailure::Insecure;
    if (error->domain == G_RESOLVER_ERROR)
        return LoadFailure::HostNotFound;
    // Other codes of the policy domain fall through to Unknown below.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return LoadFailure::RestrictedPort;
    // Codes are numbered separately in each domain, so the switch would misread a code from any
    // other domain.
    if (error->domain != G_IO_ERROR)
        return LoadFailure::Unknown;
    switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            return LoadFailure::Refused;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return LoadFailure::HostNotFound;
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
            return LoadFailure::Proxy;
        case G_IO_ERROR_TIMED_OUT:
            return LoadFailure::TimedOut;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return LoadFailure::Unreachable;
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_PARTIAL_INPUT:  // closed before the answer was complete
            return LoadFailure::Interrupted;
        // G_IO_ERROR_FAILED, for example, names no cause and ends here.
        default:
            return LoadFailure::Unknown;
    }
}

}  // namespace veska::webkitgtk
