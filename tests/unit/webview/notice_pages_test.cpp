// The browser's own error page and crash notice: German texts, the reason where there is one,
// the address as text, and no script.
#include <gtest/gtest.h>

#include <string>

#include "webview/pages/notice_pages.hpp"

namespace veska::webview {
namespace {

// Each row pairs a failure with whether it shows the page and with its reason. The page is built
// for every row, even Silent: shows_error_page only decides, while error_page gives the heading
// and the F5 hint whatever the failure.
TEST(ErrorPage, WhichFailuresShowItAndWhy) {
    const struct {
        LoadFailure failure;
        bool shown;
        const char* reason;
    } cases[] = {
        {LoadFailure::Refused, true, "Die Verbindung wurde abgelehnt."},
        {LoadFailure::Interrupted, true, "Die Verbindung wurde unterbrochen."},
        {LoadFailure::HostNotFound, true, "Der Servername wurde nicht gefunden."},
        {LoadFailure::Insecure, true, "Eine sichere Verbindung zum Server war nicht möglich."},
        {LoadFailure::TimedOut, true, "Der Server hat nicht rechtzeitig geantwortet."},
        {LoadFailure::RestrictedPort, true, "Verbindungen zu diesem Port sind gesperrt."},
        {LoadFailure::Proxy, true, "Der Proxyserver hat die Verbindung nicht hergestellt."},
        {LoadFailure::Unreachable, true, "Der Server ist über das Netzwerk nicht erreichbar."},
        {LoadFailure::Unknown, true, ""},
        {LoadFailure::Silent, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shows_error_page(c.failure), c.shown) << c.reason;
        EXPECT_EQ(failure_reason(c.failure), c.reason);
        const auto page = error_page("http://a.test/", c.failure);
        EXPECT_NE(page.find("Seite nicht erreichbar"), std::string::npos);
        EXPECT_NE(page.find("Mit F5 erneut versuchen."), std::string::npos);
        // Unknown and Silent have no reason; searching for an empty string succeeds in any page,
        // so the check would prove nothing for them.
        if (*c.reason) {
            EXPECT_NE(page.find(c.reason), std::string::npos) << c.reason;
        }
    }
}

// A secure address answered without a secure connection got a proxy's answer (a refused
// tunnel), never the site's; plain http pages and the browser's own pages are not asked about.
TEST(ErrorPage, AnHttpsDocumentWithoutTlsIsTheProxysAnswer) {
    // Only https together with tls=false counts as the proxy's answer. The rows vary one of the
    // two at a time, then add addresses without a server and an empty one.
    const struct {
        const char* uri;
        bool tls;
        bool proxy;
    } cases[] = {
        {"https://a.test/", false, true},
        {"https://a.test/", true, false},
        {"http://a.test/", false, false},
        {"http://a.test/", true, false},
        {"about:blank", false, false},
        {"data:text/html,x", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy_answered_for_site(c.uri, c.tls), c.proxy) << c.uri << " tls=" << c.tls;
}

TEST(ErrorPage, TheAddressIsTextAndThePageRunsNoScript) {
    // The address tries to close a surrounding element, open a script and end an attribute with
    // either kind of quote.
    const auto page =
        error_page("http://a.test/?q=</span><script>alert(1)</script>&x=\"'", LoadFailure::Unknown);
    // This searches the whole page, so a script element in the page's own markup would fail here
    // too.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // Each special character must be escaped exactly once: escaping & after < would turn &lt; into
    // &amp;lt; and break this match.
    EXPECT_NE(page.find("http://a.test/?q=&lt;/span&gt;&lt;script&gt;alert(1)&lt;/script&gt;"
                        "&amp;x=&quot;&apos;"),
              std::string::npos);
    EXPECT_NE(page.find("<title>Seite nicht erreichbar</title>"), std::string::npos);
    // Both built-in pages must carry the policy that lets nothing load by default, a second
    // barrier should escaping ever fail.
    for (const auto& own : {page, crash_notice()})
        EXPECT_NE(own.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(crash_notice().find("Diese Seite ist abgestürzt"), std::string::npos);
    EXPECT_NE(crash_notice().find("Mit F5 neu laden."), std::string::npos);
}

}  // namespace
}  // namespace veska::webview
