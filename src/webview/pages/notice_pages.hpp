#pragma once
// The browser's own pages a tab shows in place of a site: the page of a load that failed on the
// network, and the notice of a page whose web process ended. Both are plain German text with
// no script; what comes from outside (the address) goes in as escaped text.

#include <string>
#include <string_view>

namespace veska::webview {

// Why a load failed, as far as a user can act on it. Each engine maps its own errors to these.
enum class LoadFailure {
    Silent,   // cancelled, stopped by a policy decision (a download, an ignored navigation),
              // or taken over by a plug-in: no page at all
    Unknown,  // failed, for a reason that says nothing a user could act on
    Insecure,
    HostNotFound,
    RestrictedPort,
    Refused,
    Proxy,
    TimedOut,
    Unreachable,
    Interrupted,
};

// Whether a failed load shows the error page.
constexpr bool shows_error_page(LoadFailure failure) {
    return failure != LoadFailure::Silent;
}

// Whether a document that a tab got for uri is the answer of a proxy that refused the tunnel to
// the site (a CONNECT answered with 502 and the like): an https address whose document came
// without a secure connection cannot be the site's. The network layer hands such an answer on
// as the document (WebKit shows its empty body as a blank page); the tab shows the error page
// for LoadFailure::Proxy in its place, never the proxy's text as the site's.
constexpr bool proxy_answered_for_site(std::string_view uri, bool came_over_tls) {
    return uri.starts_with("https://") && !came_over_tls;
}

// Why a load failed, in a short German sentence, or "" when there is nothing to say.
std::string_view failure_reason(LoadFailure failure);

// The page for a load of `uri` that failed.
std::string error_page(std::string_view uri, LoadFailure failure);

// The notice in a tab whose web process ended, and its heading alone (for a view that can show
// no page any more).
std::string crash_notice();
inline constexpr std::string_view kCrashHeading = "Diese Seite ist abgestürzt";

// `text` with the five characters that mean something in HTML written as references.
std::string html_escaped(std::string_view text);

}  // namespace veska::webview
