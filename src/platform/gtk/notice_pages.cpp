/*
 * Builds the German HTML shown in a tab when a load fails or a web process ends. shows_error_page
 * filters out failures that get no page. error_page joins the shared head, the escaped address and
 * the sentence from failure_reason, which classifies by error domain first and by code second. The
 * functions keep no state, so they can be called in any order.
 */
#include "platform/gtk/notice_pages.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace veska::gtk {
namespace {

// No script, no request of its own: the page is text and a style.
constexpr std::string_view kHead =
    "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'\">"
    "<style>html{background:#f3f3f3;color:#1f1f22;font:16px/1.5 system-ui,sans-serif}"
    "body{max-width:38em;margin:18vh auto 0;padding:0 24px}"
    "h1{font-size:24px;font-weight:600;margin:0 0 12px}p{margin:0 0 8px}"
    ".address{font-weight:600;overflow-wrap:anywhere}.hint{color:#5c5c66}</style>";

// Takes the length explicitly because a string_view need not end in a NUL. The returned
// std::string copies the GLib buffer before g_autofree frees it.
std::string escaped(std::string_view text) {
    g_autofree char* markup = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    return markup;
}

}  // namespace

bool shows_error_page(const GError* error) {
    // A null error yields false. Domain and code are compared together, since code numbers are
    // only unique within one domain.
    return error && !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
           !g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
           !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

std::string failure_reason(const GError* error) {
    if (!error)
        return {};
    if (error->domain == G_TLS_ERROR)
        return "Eine sichere Verbindung zum Server war nicht möglich.";
    // The whole domain maps to one sentence, so a temporary resolver failure reads the same as an
    // unknown name.
    if (error->domain == G_RESOLVER_ERROR)
        return "Der Servername wurde nicht gefunden.";
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return "Verbindungen zu diesem Port sind gesperrt.";
    // Past this point the code is known to be a GIOErrorEnum value; the switch would misread the
    // number of another domain.
    if (error->domain != G_IO_ERROR)
        return {};
    switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:  // by the server or the proxy server
            return "Die Verbindung wurde abgelehnt.";
        case G_IO_ERROR_HOST_NOT_FOUND:
            return "Der Servername wurde nicht gefunden.";
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
            return "Der Proxyserver hat die Verbindung nicht hergestellt.";
        case G_IO_ERROR_TIMED_OUT:
            return "Der Server hat nicht rechtzeitig geantwortet.";
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return "Der Server ist über das Netzwerk nicht erreichbar.";
        // GIO defines this code as the same value as G_IO_ERROR_BROKEN_PIPE, so a broken pipe ends
        // up here too.
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_PARTIAL_INPUT:  // closed before the answer was complete
            return "Die Verbindung wurde unterbrochen.";
        default:
            return {};
    }
}

std::string error_page(std::string_view uri, const GError* error) {
    std::string page(kHead);
    page += "<title>Seite nicht erreichbar</title></head><body><h1>Seite nicht erreichbar</h1>";
    // The address is the one outside text in the page; the reason below is a fixed sentence and
    // needs no escaping.
    page += "<p>Die Seite <span class=\"address\">" + escaped(uri) +
            "</span> konnte nicht geladen werden.</p>";
    // A refused connection adds its paragraph; a plain G_IO_ERROR_FAILED has no sentence, so the
    // page goes straight to the F5 hint.
    if (const auto reason = failure_reason(error); !reason.empty())
        page += "<p>" + reason + "</p>";
    page += "<p class=\"hint\">Mit F5 erneut versuchen.</p></body></html>";
    return page;
}

std::string crash_notice() {
    std::string page(kHead);
    page +=
        "<title>Diese Seite ist abgestürzt</title></head><body>"
        "<h1>Diese Seite ist abgestürzt</h1><p class=\"hint\">Mit F5 neu laden.</p>"
        "</body></html>";
    return page;
}

}  // namespace veska::gtk
