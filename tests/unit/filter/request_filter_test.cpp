// The ad blocker's network level: the domain list, the request decision and the registration of
// patterns and handler on a tab web view.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "fake/fake_platform.hpp"
#include "filter/blocked_answer.hpp"
#include "filter/domain_list.hpp"
#include "filter/page_filter.hpp"
#include "filter/request_decision.hpp"
#include "filter/request_filter.hpp"
#include "filter/socket_rules.hpp"
#include "url/url.hpp"

namespace veska::filter {
namespace {

// Counts dots and adds one, so "ad.doubleclick.net" has two dots and three labels. An empty host
// would count as one label, and a trailing root dot would add one, so this suits plain list
// entries only.
std::size_t labels(std::string_view host) {
    return std::ranges::count(host, '.') + 1;
}

TEST(DomainList, ObeysItsCountsAndCharacterRules) {
    const auto domains = advertising_domains();
    ASSERT_EQ(domains.size(), 130u);
    // Slots 0 to 4 are indexed directly by label count. Slots 0 and 1 stay at zero, because an
    // entry with fewer than two labels ends the test before it is counted.
    std::size_t by_labels[5] = {};
    for (const auto domain : domains) {
        SCOPED_TRACE(std::string(domain));
        EXPECT_GE(domain.size(), 6u);
        EXPECT_LE(domain.size(), 30u);
        EXPECT_TRUE(std::ranges::all_of(domain, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        }));
        // These two are ASSERT rather than EXPECT because the value indexes by_labels next: an
        // entry with five labels would write past the end of the array.
        ASSERT_GE(labels(domain), 2u);
        ASSERT_LE(labels(domain), 4u);
        ++by_labels[labels(domain)];
    }
    // The three counts add up to the 130 entries checked above, so adding or removing a domain
    // means changing the total, one of these counts and the size of the set below.
    EXPECT_EQ(by_labels[2], 110u);
    EXPECT_EQ(by_labels[3], 18u);
    EXPECT_EQ(by_labels[4], 2u);
    // A set drops duplicates, so it only reaches 130 when no entry appears twice.
    EXPECT_EQ(std::set<std::string_view>(domains.begin(), domains.end()).size(), 130u);
}

// Compares each entry with each other one and collects those that lie below another entry. The set
// keeps a host once even if it had several parents in the list. Adding a subdomain of a listed
// domain changes the expected three.
TEST(DomainList, HasExactlyThreeSubdomainsOfOtherEntries) {
    std::set<std::string_view> subdomains;
    for (const auto host : advertising_domains()) {
        for (const auto other : advertising_domains()) {
            // The size comparison has to come before the index: with equal sizes, host.size() -
            // other.size() - 1 would wrap around to a huge unsigned value. The character before
            // the ending must be a dot, so "notdoubleclick.net" would not count as a subdomain of
            // "doubleclick.net".
            if (host != other && host.size() > other.size() && host.ends_with(other) &&
                host[host.size() - other.size() - 1] == '.')
                subdomains.insert(host);
        }
    }
    EXPECT_EQ(subdomains.size(), 3u);
    // Each is still blocked through its own entry, the list's parent entry aside.
    for (const auto host : subdomains)
        EXPECT_TRUE(is_advertising_host(host));
}

TEST(DomainList, TextIsSeparatedBySingleSpaces) {
    const auto text = advertising_domain_text();
    EXPECT_EQ(text.find("  "), std::string_view::npos);
    EXPECT_NE(text.front(), ' ');
    EXPECT_NE(text.back(), ' ');
    // With no double space and none at either end, each space separates exactly two entries, so
    // 129 spaces mean 130 entries, the size that the first test expects of the split list.
    EXPECT_EQ(std::ranges::count(text, ' '), 129);
}

TEST(DomainList, SplittingSkipsEveryUnicodeWhiteSpace) {
    // Tab, line feed, no-break space, ideographic space, line separator.
    const auto pieces = split_at_white_space("\ta.com\n b.net\u00a0\u00a0c.org\u3000d.de\u2028 ");
    // Runs of white space, such as the line feed with its space or the two no-break spaces,
    // separate only once, and white space at either end yields no empty piece.
    EXPECT_EQ(pieces, (std::vector<std::string_view>{"a.com", "b.net", "c.org", "d.de"}));
    EXPECT_TRUE(split_at_white_space(" \u3000 ").empty());
    // A zero-width space is no white space.
    EXPECT_EQ(split_at_white_space("a\u200bb").size(), 1u);
}

// The rule as written: equal to an entry, or ending with "." and the entry, after dropping one
// trailing "." (the root, which names the same host).
bool listed_by_scan(std::string_view host) {
    // Only the local view is shortened, and only once: "doubleclick.net.." keeps one dot and so
    // matches nothing. An empty host fails the test, which matters because remove_suffix on an
    // empty view is undefined.
    if (host.ends_with('.'))
        host.remove_suffix(1);
    for (const auto domain : advertising_domains()) {
        if (host == domain)
            return true;
        // Example: "ad.doubleclick.net" has 18 characters and "doubleclick.net" 15, so the
        // character at 18 - 15 - 1 = 2 is checked and is the dot. In "notdoubleclick.net", also 18
        // long, index 2 holds "t" and the entry is passed over. Demanding a longer host keeps the
        // index from wrapping below zero.
        if (host.size() > domain.size() && host.ends_with(domain) &&
            host[host.size() - domain.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

// Checks is_advertising_host against the slow but plain scan above, so a change to how the lookup
// works is held to the same answers. The hosts are built from the list itself, and a new domain is
// covered without touching this test.
TEST(DomainRule, LookupAgreesWithScanningEveryEntry) {
    // Hand-picked edges that the generated hosts do not start from: nothing at all, dots alone, a
    // bare top-level name and an empty label in front of a listed domain.
    std::vector<std::string> hosts = {"", ".", "..", "com", "net", ".com", "a..doubleclick.net"};
    for (const auto domain : advertising_domains()) {
        const std::string entry(domain);
        // Thirteen variants per entry, each pushed in three forms, give 39 hosts per domain and,
        // with 130 domains, 5070 beside the seven above. They sit on both sides of the rule: "a."
        // + entry is listed through the entry, while "a" + entry lacks the dot boundary. The cuts
        // at the first dot leave ".net" and "net" for "doubleclick.net".
        for (const auto& host :
             {entry, "a." + entry, "x.y." + entry, "." + entry, "a" + entry, "-" + entry,
              entry.substr(1), entry.substr(entry.find('.')), entry.substr(entry.find('.') + 1),
              entry + ".", entry + "x", entry.substr(0, entry.size() - 1),
              std::string(40, 'a') + "." + entry}) {
            hosts.push_back(host);
            // The same with the root's dot, and with two dots.
            hosts.push_back(host + ".");
            hosts.push_back(host + "..");
        }
    }
    for (const auto& host : hosts)
        EXPECT_EQ(is_advertising_host(host), listed_by_scan(host)) << host;
}

// One row of the table below. The view points into a string literal, which lives as long as the
// program, so the rows can be copied into the parameter list without owning any text.
struct DecisionCase {
    std::string_view url;
    bool blocked;
};

// An empty fixture that only carries the parameter type; each row becomes a test of its own, so
// one wrong answer does not hide the others.
class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, FollowsTheDomainAndVideoRules) {
    // The URL is streamed into the message because the row type has no printer, and GoogleTest
    // would otherwise show it as raw bytes.
    EXPECT_EQ(should_block(GetParam().url), GetParam().blocked) << GetParam().url;
}

// Test names end in the row's position, starting with
// Table/Decision.FollowsTheDomainAndVideoRules/0. A row inserted in the middle therefore renumbers
// those after it, which matters when a single row is selected by name.
INSTANTIATE_TEST_SUITE_P(
    Table, Decision,
    ::testing::Values(
        // Listed hosts and their subdomains, one label or more, any scheme with a host.
        DecisionCase{"https://doubleclick.net/", true},
        DecisionCase{"https://ad.doubleclick.net/ddm/trackimp?x=1", true},
        DecisionCase{"https://a.b.c.taboola.com/libtrc/loader.js", true},
        DecisionCase{"http://googletagmanager.com:8080/gtm.js", true},
        DecisionCase{"wss://x.hotjar.com/socket", true},
        DecisionCase{"https://permutive.com", true},  // the last entry
        // The root's trailing dot names the same host, however it is written ("%2E" and the
        // ideographic full stop become "." in the parser), on every path and port.
        DecisionCase{"https://doubleclick.net./", true},
        DecisionCase{"https://ad.doubleclick.net./ddm/trackimp?x=1", true},
        DecisionCase{"http://ad.doubleclick.net%2E/tag/ad.js", true},
        DecisionCase{"http://ad.doubleclick.net%2e:8080/x", true},
        DecisionCase{"https://a.b.c.taboola.com./libtrc/loader.js", true},
        DecisionCase{"wss://x.hotjar.com.:443/socket", true},
        DecisionCase{"HTTPS://AD.DoubleClick.NET./x", true},
        DecisionCase{"https://ad.doubleclick.net\u3002/x", true},
        DecisionCase{"https://permutive.com.", true},
        // One dot only: "a.." is no name a resolver takes. Look-alikes stay look-alikes.
        DecisionCase{"https://doubleclick.net../", false},
        DecisionCase{"https://ad.doubleclick.net.%2E/x", false},
        DecisionCase{"https://notdoubleclick.net./", false},
        DecisionCase{"https://doubleclick.net.example.com./", false},
        DecisionCase{"https://doubleclick.ne./", false},
        DecisionCase{"https://example.com./doubleclick.net./x.js", false},
        DecisionCase{"https://doubleclick.net.@example.com/", false},
        DecisionCase{"https://./", false}, DecisionCase{"https://../", false},
        // Endings without the "." boundary, and names carried only in path, query or userinfo.
        DecisionCase{"https://notdoubleclick.net/", false},
        DecisionCase{"https://my-taboola.com/", false},
        DecisionCase{"https://doubleclick.net.example.com/", false},
        DecisionCase{"https://example.com/doubleclick.net/x.js", false},
        DecisionCase{"https://example.com/?u=https://doubleclick.net/", false},
        DecisionCase{"https://doubleclick.net@example.com/", false},
        // Capitals and percent-encoded hosts are normalised by the parser first.
        DecisionCase{"HTTPS://AD.DoubleClick.NET/x", true},
        DecisionCase{"https://doubleclick%2Enet/", true},
        // IDN hosts compare in their ASCII form; a look-alike is a different host.
        DecisionCase{"https://werbung.bücher.de/", false},
        DecisionCase{"https://dоubleclick.net/", false},      // Cyrillic o
        DecisionCase{"https://ａｄ.doubleclick.net/", true},  // full-width letters map to ASCII
        // IP hosts are never listed.
        DecisionCase{"http://192.168.0.1/pagead/x", false}, DecisionCase{"http://[::1]/", false},
        // Hostless and unparsable input.
        DecisionCase{"data:text/html,doubleclick.net", false},
        DecisionCase{"file:///doubleclick.net/x", false}, DecisionCase{"doubleclick.net", false},
        DecisionCase{"", false}, DecisionCase{"https://exa mple.com/", false},
        DecisionCase{"http://[::1/", false},
        // The video rule on the main domain and its subdomains, with and without continuation.
        DecisionCase{"https://www.youtube.com/pagead/viewthroughconversion/1", true},
        DecisionCase{"https://youtube.com/pagead/", true},
        DecisionCase{"https://www.youtube.com/api/stats/ads?ver=2", true},
        DecisionCase{"https://www.youtube.com/api/stats/adsxyz", true},
        DecisionCase{"https://www.youtube.com/get_midroll_info?ei=1", true},
        DecisionCase{"https://m.youtube.com/youtubei/v1/player/ad_break?key=k", true},
        DecisionCase{"https://www.youtube.com/ptracking/ads/1", true},
        DecisionCase{"https://www.youtube.com/ptracking/ads/", true},
        // "/ptracking" alone, other paths, capitals, query-only mentions.
        DecisionCase{"https://www.youtube.com/ptracking", false},
        DecisionCase{"https://www.youtube.com/ptracking?ads/=1", false},
        DecisionCase{"https://www.youtube.com/ptracking/ad", false},
        DecisionCase{"https://www.youtube.com/pagead", false},
        DecisionCase{"https://www.youtube.com/PAGEAD/x", false},
        DecisionCase{"https://www.youtube.com/Api/Stats/Ads", false},
        DecisionCase{"https://www.youtube.com/watch?v=x&p=/pagead/", false},
        DecisionCase{"https://www.youtube.com/api/stats/atr", false},
        // Dot segments are resolved before the test; the host's case is normalised.
        DecisionCase{"https://www.youtube.com/x/../pagead/1", true},
        DecisionCase{"https://WWW.YOUTUBE.COM/pagead/1", true},
        // Not YouTube hosts.
        DecisionCase{"https://notyoutube.com/pagead/1", false},
        DecisionCase{"https://youtube.com.example.org/pagead/1", false},
        // The embed domain: subdomains yes, the bare domain no.
        DecisionCase{"https://www.youtube-nocookie.com/pagead/1", true},
        DecisionCase{"https://a.b.youtube-nocookie.com/get_midroll_info", true},
        DecisionCase{"https://youtube-nocookie.com/pagead/1", false},
        DecisionCase{"https://youtube-nocookie.com/api/stats/ads", false},
        // The same with the root's dot; the bare embed domain stays exempt, two dots stay apart.
        DecisionCase{"https://www.youtube.com./pagead/1", true},
        DecisionCase{"https://youtube.com./api/stats/ads", true},
        DecisionCase{"https://m.youtube.com%2E:443/get_midroll_info", true},
        DecisionCase{"https://www.youtube-nocookie.com./ptracking/ads/1", true},
        DecisionCase{"https://www.youtube.com./watch?v=x", false},
        DecisionCase{"https://www.youtube.com./ptracking", false},
        DecisionCase{"https://youtube.com../pagead/1", false},
        DecisionCase{"https://notyoutube.com./pagead/1", false},
        DecisionCase{"https://youtube-nocookie.com./pagead/1", false},
        DecisionCase{"https://youtube-nocookie.com%2E/api/stats/ads", false},
        DecisionCase{"https://www.youtube-nocookie.com../pagead/1", false}));

// --- WebSocket rules -------------------------------------------------------------------------

// WebKit matches its url-filter expressions case-insensitively against the URL as its own
// parser serialises it; this program's parser follows the same standard and stands in for it.
bool blocked_by_socket_rules(const std::string& url) {
    const auto parsed = url::parse(url);
    if (!parsed)
        return false;
    // An owned string is needed because std::regex_search has no overload for a string view.
    const std::string serialised(parsed->href());
    // Compiled once, on the first call, and kept for the following ones; building a regular
    // expression for each filter again per URL would be slow.
    static const auto rules = [] {
        std::vector<std::regex> compiled;
        for (const auto& filter : socket_url_filters())
            compiled.emplace_back(filter, std::regex::ECMAScript | std::regex::icase);
        return compiled;
    }();
    // regex_search accepts a match anywhere in the text, so tying a name to the host part is left
    // to each expression. URLs that carry a listed name in path, query or user information test
    // exactly that.
    return std::ranges::any_of(
        rules, [&](const auto& rule) { return std::regex_search(serialised, rule); });
}

TEST(SocketRules, BlockExactlyWhatTheDecisionBlocks) {
    const std::vector<std::string> urls = {"ws://ad.doubleclick.net/socket",
                                           "wss://doubleclick.net/",
                                           "ws://doubleclick.net:8080/s",
                                           "wss://a.b.hotjar.com/ws?x=1",
                                           "ws://notdoubleclick.net/socket",
                                           "ws://doubleclick.net.example.com/",
                                           "ws://example.com/doubleclick.net/",
                                           "ws://doubleclick.net@example.com/",
                                           "ws://x.doubleclick.net:80@example.com/",
                                           "ws://user@ad.doubleclick.net/",
                                           "ws://example.com/?h=ad.doubleclick.net/",
                                           "wss://permutive.com/",
                                           "wss://www.youtube.com/api/stats/ads",
                                           "wss://youtube.com/pagead/x",
                                           "wss://www.youtube.com:8443/get_midroll_info",
                                           "wss://www.youtube.com/ptracking",
                                           "wss://www.youtube.com/watch?p=/pagead/",
                                           "wss://notyoutube.com/pagead/",
                                           "wss://m.youtube-nocookie.com/pagead/1",
                                           "wss://youtube-nocookie.com/pagead/1",
                                           "ws://fixture.test/socket"};
    for (const auto& url : urls)
        EXPECT_EQ(blocked_by_socket_rules(url), should_block(url)) << url;
    // The root's dot, as "." and as "%2E", beside two dots and look-alikes with the dot; here
    // the answer is given too, as both sides could miss the dot alike.
    const struct {
        std::string url;
        bool blocked;
    } dotted[] = {
        {"ws://ad.doubleclick.net./socket", true},
        {"ws://ad.doubleclick.net%2E/socket", true},
        {"wss://doubleclick.net.:8080/s", true},
        {"ws://user@ad.doubleclick.net./", true},
        {"wss://www.youtube.com./api/stats/ads", true},
        {"wss://youtube.com%2E:8443/pagead/x", true},
        {"wss://m.youtube-nocookie.com./pagead/1", true},
        {"ws://doubleclick.net../", false},
        {"ws://ad.doubleclick.net.%2E/", false},
        {"ws://notdoubleclick.net./socket", false},
        {"ws://doubleclick.net.example.com./", false},
        {"ws://example.com./doubleclick.net./", false},
        {"ws://ad.doubleclick.net.:80@example.com/", false},
        {"wss://youtube.com../pagead/x", false},
        {"wss://www.youtube.com./ptracking", false},
        {"wss://youtube-nocookie.com./pagead/1", false},
        {"ws://fixture.test./socket", false},
    };
    for (const auto& [url, blocked] : dotted) {
        // Both sides are compared with the written answer rather than with each other, so a
        // failure also shows which of the two is wrong.
        EXPECT_EQ(blocked_by_socket_rules(url), blocked) << url;
        EXPECT_EQ(should_block(url), blocked) << url;
    }
}

TEST(SocketRules, ListHasOneWebSocketBlockRulePerFilterWithEscapedDots) {
    const auto filters = socket_url_filters();
    // One filter per listed domain plus ten, which equals the two YouTube domains times the five
    // video paths in the decision table. With 130 domains that makes 140.
    EXPECT_EQ(filters.size(), advertising_domains().size() + 10);
    const auto list = socket_rule_list();
    EXPECT_EQ(list.front(), '[');
    EXPECT_EQ(list.back(), ']');
    // The text that closes each rule, beginning with the quote that ends its filter string. It is
    // compared literally, so another key order or added white space in the generated JSON would
    // make the count below fall short.
    const std::string rule_end = R"(","resource-type":["websocket"]},"action":{"type":"block"}})";
    std::size_t rules = 0;
    // Counts the occurrences by searching again one character after each hit, until find returns
    // npos.
    for (auto at = list.find(rule_end); at != std::string::npos; at = list.find(rule_end, at + 1))
        ++rules;
    EXPECT_EQ(rules, filters.size());
    // A regular-expression backslash is escaped once more for JSON.
    EXPECT_NE(list.find(R"(doubleclick\\.net\\.?(:[0-9]*)?/")"), std::string::npos);
}

// --- install_request_filter ------------------------------------------------------------------

class InstallRequestFilter : public ::testing::Test {
  protected:
    // Each test starts with one tab view already created and nothing recorded.
    InstallRequestFilter() {
        proxy = loop.create_proxy();
        webview::ViewOptions options;
        options.context = factory.create_context("Web", webview::ContextKind::Tabs);
        view_holder = std::move(factory.create(options, {})).value();
        // Creating the context and the view may leave entries of its own; clearing them lets a
        // test compare the whole call list with just what the installation adds.
        recorder->clear();
    }

    // Creates a further view beside the fixture's own and empties the recorder. The view is owned
    // by extra, so a second call within one test destroys the one made by the first. last() is
    // read straight after create, while the new view is still the latest.
    fake::FakeWebView& fresh_view() {
        webview::ViewOptions options;
        options.context = factory.create_context("Web", webview::ContextKind::Tabs);
        extra = std::move(factory.create(options, {})).value();
        recorder->clear();
        return *factory.last();
    }

    // The first view the factory made, which is the one from the constructor; its number is also
    // the "#1" in the recorded calls.
    fake::FakeWebView& view() { return *factory.view(1); }
    // Installs with the fixture's shared flag and proxy. The id is what later shows up in the
    // posted text, so tests pass their own where they check it.
    Status install(fake::FakeWebView& target, std::uint32_t id = 7) {
        return install_request_filter(target, flag, proxy, id);
    }
    std::deque<std::string>& posted() { return loop.sink->posted; }

    // Members are initialised in this order, and loop and factory both take the recorder, so it
    // has to stay first. Destruction runs the other way: the two views at the end go before the
    // factory, the loop and the recorder.
    std::shared_ptr<fake::Recorder> recorder = std::make_shared<fake::Recorder>();
    fake::FakeEventLoop loop{recorder};
    fake::FakeWebViewFactory factory{recorder};
    platform::EventProxy proxy;
    // Starts switched on, so tests expect blocking unless they turn it off. It is shared with the
    // installed filter, which is how a later set() takes effect.
    std::shared_ptr<webview::BlockerFlag> flag = std::make_shared<webview::BlockerFlag>(true);
    std::unique_ptr<webview::WebView> view_holder;
    std::unique_ptr<webview::WebView> extra;
};

TEST_F(InstallRequestFilter, InstallsOneFilterThatFollowsTheSharedFlag) {
    ASSERT_TRUE(install(view()));
    // The whole list is compared, so a second filter or any other recorded call would fail the
    // test too.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"#1 add_request_filter"}));
    // Compares the pointers, not the values: the filter must hold this very flag, as a copy that
    // happens to be true would miss later changes.
    EXPECT_EQ(view().request_flag, flag);
}

TEST_F(InstallRequestFilter, FailingInstallationIsReturned) {
    // The fixture's own view exists already by now, so the test uses a further one, created after
    // the failure has been arranged.
    factory.failing_operations.insert("add_request_filter");
    auto& target = fresh_view();
    const auto result = install(target);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error().code, fake::kFakeError.code);
    // A failed installation must leave no handler behind on the view, in addition to returning the
    // platform's error.
    EXPECT_FALSE(target.request_filter);
}

TEST(BlockedAnswer, IsAnEmpty204ThatNoCacheKeepsAndEveryOriginReads) {
    EXPECT_EQ(kBlockedAnswer.status, 204);
    EXPECT_EQ(kBlockedAnswer.reason, "No Content");
    using Header = std::pair<std::string_view, std::string_view>;
    // Copied into vectors so that == compares them pair by pair; the order of the two headers
    // counts as well.
    EXPECT_EQ(
        std::vector<Header>(kBlockedAnswer.headers.begin(), kBlockedAnswer.headers.end()),
        (std::vector<Header>{{"Cache-Control", "no-store"}, {"Access-Control-Allow-Origin", "*"}}));
}

TEST_F(InstallRequestFilter, EachBlockedRequestGetsTheAnswerAndOneHit) {
    ASSERT_TRUE(install(view(), 42));
    // Any port: an ad host on 8080 is still an ad host.
    for (const auto uri :
         {"https://ad.doubleclick.net/x.js", "http://googletagmanager.com:8080/gtm.js",
          "wss://x.hotjar.com/socket", "https://www.youtube.com:443/pagead/1"}) {
        const auto answer = view().fire_request(uri);
        // ASSERT, because the next line dereferences the answer.
        ASSERT_TRUE(answer) << uri;
        EXPECT_EQ(answer->status, 204);
    }
    // Four URLs were fired, so exactly four equal entries are expected: a request counted twice or
    // not at all changes the length, and a wrong id changes the text.
    EXPECT_EQ(posted(), (std::deque<std::string>(4, "hit 42")));
}

TEST_F(InstallRequestFilter, AllowedRequestsGoOutWithoutAHit) {
    ASSERT_TRUE(install(view()));
    for (const auto uri :
         {"https://notdoubleclick.net/x.js", "https://youtube-nocookie.com/pagead/1",
          "https://example.com/?u=https://doubleclick.net/"}) {
        // An empty result means that the handler gave no answer of its own and the request goes on
        // to the network.
        EXPECT_FALSE(view().fire_request(uri)) << uri;
    }
    EXPECT_TRUE(posted().empty());
}

TEST_F(InstallRequestFilter, FollowsTheFlagFromTheNextRequest) {
    ASSERT_TRUE(install(view()));
    // Switched after the installation and without installing again, so the handler has to read the
    // flag at each request and not just once when it is set up.
    flag->set(false);
    EXPECT_FALSE(view().fire_request("https://doubleclick.net/a"));
    EXPECT_TRUE(posted().empty());
    flag->set(true);
    EXPECT_TRUE(view().fire_request("https://doubleclick.net/a"));
    // Three steps, one hit: the request let through while the flag was off must not be counted
    // afterwards.
    EXPECT_EQ(posted().size(), 1u);
}

TEST_F(InstallRequestFilter, LateFailurePostsFailOnce) {
    ASSERT_TRUE(install(view()));
    view().fail_request_filter();
    // The second report is deliberate: the failure handler may be called again, but the event loop
    // should hear of it a single time.
    view().fail_request_filter();
    EXPECT_EQ(posted(), (std::deque<std::string>{"fail"}));
}

TEST_F(InstallRequestFilter, HitsCarryEachTabsOwnId) {
    auto& second = fresh_view();
    ASSERT_TRUE(install(view(), 1));
    // 4294967294 is 2^32 - 2, near the top of the id's unsigned 32-bit range. Passed through a
    // signed 32-bit type it would be posted as "hit -2".
    ASSERT_TRUE(install(second, 4294967294u));
    // Fired in the opposite order to the installations, so the ids can only come out right if each
    // handler keeps its own; the posts follow the order of the requests.
    second.fire_request("https://www.youtube.com/api/stats/ads?x");
    view().fire_request("https://pagead2.googlesyndication.com/pagead/js");
    EXPECT_EQ(posted(), (std::deque<std::string>{"hit 4294967294", "hit 1"}));
}

// --- the page filter texts --------------------------------------------------------------------

TEST(PageFilter, RemovalCallIsTheExactText) {
    // The optional call does nothing when no function is stored under the symbol, so the removal
    // can run on a page that never had the filter. Symbol.for returns the same symbol for the same
    // key throughout, which is how this text finds what the installer left.
    EXPECT_EQ(page_filter_removal(), "window[Symbol.for('veska.content.filter')]?.()");
}

TEST(PageFilter, InstallerIsOneImmediatelyInvokedFunction) {
    const auto installer = page_filter_installer();
    // Opening and ending together show that the script is wrapped in a function and called at
    // once, which keeps its declarations out of the page's global scope. Only the first 40
    // characters are printed on failure.
    EXPECT_TRUE(installer.starts_with("(() => {")) << installer.substr(0, 40);
    EXPECT_TRUE(installer.ends_with("})();"));
    EXPECT_EQ(installer.find("// --- "), std::string_view::npos);
    // Must be the same key as in the removal call above; if only one of the two changed, the
    // removal would silently find nothing to call.
    EXPECT_NE(installer.find("Symbol.for('veska.content.filter')"), std::string_view::npos);
}

}  // namespace
}  // namespace veska::filter
