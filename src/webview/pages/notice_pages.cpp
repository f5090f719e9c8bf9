/*
 * Builds the HTML of the two notice pages as finished strings. Both builders start from kHead,
 * which leaves the head element open so that each adds its own title and closes it. Only the
 * address of a failed load comes from outside, and it passes through html_escaped; the fixed
 * German texts go in as they are. No state is kept between calls.
 */
#include "webview/pages/notice_pages.hpp"

namespace veska::webview {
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

}  // namespace

// A single pass over the input, so the & of a reference just written is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters never equal one of the five ASCII
// cases and pass unchanged.
std::string html_escaped(std::string_view text) {
    std::string out;
    // A lower bound only: each reference is longer than the character it replaces.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The views point at string literals, so they stay valid after the call.
std::string_view failure_reason(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::Insecure:
            return "Eine sichere Verbindung zum Server war nicht möglich.";
        case LoadFailure::HostNotFound:
            return "Der Servername wurde nicht gefunden.";
        case LoadFailure::RestrictedPort:
            return "Verbindungen zu diesem Port sind gesperrt.";
        case LoadFailure::Refused:  // by the server or the proxy server
            return "Die Verbindung wurde abgelehnt.";
        case LoadFailure::Proxy:
            return "Der Proxyserver hat die Verbindung nicht hergestellt.";
        case LoadFailure::TimedOut:
            return "Der Server hat nicht rechtzeitig geantwortet.";
        case LoadFailure::Unreachable:
            return "Der Server ist über das Netzwerk nicht erreichbar.";
        case LoadFailure::Interrupted:
            return "Die Verbindung wurde unterbrochen.";
        // Without a default label, compilers can warn when a new LoadFailure has no case here.
        case LoadFailure::Silent:
        case LoadFailure::Unknown:
            break;
    }
    return {};
}

// Does not check shows_error_page itself: Silent would give the same page as Unknown.
std::string error_page(std::string_view uri, LoadFailure failure) {
    std::string page(kHead);
    page += "<title>Seite nicht erreichbar</title></head><body><h1>Seite nicht erreichbar</h1>";
    page += "<p>Die Seite <span class=\"address\">" + html_escaped(uri) +
            "</span> konnte nicht geladen werden.</p>";
    // An empty reason would otherwise leave an empty paragraph.
    if (const auto reason = failure_reason(failure); !reason.empty())
        page += "<p>" + std::string(reason) + "</p>";
    page += "<p class=\"hint\">Mit F5 erneut versuchen.</p></body></html>";
    return page;
}

std::string crash_notice() {
    std::string page(kHead);
    page += "<title>" + std::string(kCrashHeading) + "</title></head><body><h1>" +
            std::string(kCrashHeading) +
            "</h1><p class=\"hint\">Mit F5 neu laden.</p></body></html>";
    return page;
}

}  // namespace veska::webview
