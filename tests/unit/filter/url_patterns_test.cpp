// The ad blocker's decision as wildcard patterns (engines that filter by pattern first): the
// coarse patterns bring every blocked request to the decision, and the socket patterns refuse
// exactly the WebSocket hosts the decision blocks.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "filter/domain_list.hpp"
#include "filter/request_decision.hpp"
#include "filter/url_patterns.hpp"

namespace veska::filter {
namespace {

// The pieces one after the other (appended: GCC 12 takes "text" + string for an overlap).
std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const auto piece : pieces)
        text += piece;
    return text;
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view url) {
    for (const auto& pattern : patterns) {
        if (wildcard_match(pattern, url))
            return true;
    }
    return false;
}

TEST(WildcardMatch, StarMatchesAnyRunAndNothingElseIsSpecial) {
    struct Case {
        std::string_view pattern, text;
        bool match;
    } cases[] = {
        {"*", "", true},
        {"*", "anything/at:all", true},
        {"a*c", "abbbc", true},
        {"a*c", "abbb", false},
        {"*ad.example*", "https://x.ad.example:8080/p", true},
        {"*ad.example*", "https://ad-example.org/", false},
        {"ws://*.d/*", "ws://x.d/", true},
        {"ws://*.d/*", "ws://xd/", false},
        {"a?c", "abc", false},  // '?' is a character, not a wildcard
        {"a?c", "a?c", true},
        {"**x", "yyx", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
    }
}

TEST(RequestPatterns, OnePerDomainThenPerYouTubeDomainAndPath) {
    const auto patterns = request_patterns();
    ASSERT_EQ(patterns.size(), advertising_domains().size() + 10);
    EXPECT_EQ(patterns.front(), cat({"*", advertising_domains().front(), "*"}));
    EXPECT_EQ(patterns.back(), "*youtube-nocookie.com*/ptracking/ads/*");
}

// Every form of a blocked URL reaches the decision, whatever port, dot or user information.
TEST(RequestPatterns, BringEveryBlockedRequestToTheDecision) {
    const auto patterns = request_patterns();
    for (const auto domain : advertising_domains()) {
        for (const auto& url :
             {cat({"https://", domain, "/a.js"}), cat({"http://sub.", domain, ":8080/x"}),
              cat({"https://", domain, "./p?q=1"}), cat({"https://user@", domain, "/"}),
              cat({"wss://deep.er.", domain, "/socket"})}) {
            SCOPED_TRACE(url);
            ASSERT_TRUE(should_block(url));
            EXPECT_TRUE(matches_any(patterns, url));
        }
    }
    for (const auto& url :
         {"https://www.youtube.com/api/stats/ads?x=1", "https://m.youtube.com:443/pagead/x",
          "https://www.youtube-nocookie.com/get_midroll_info",
          "https://youtube.com./ptracking/ads/1"}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(should_block(url));
        EXPECT_TRUE(matches_any(patterns, url));
    }
}

// The sockets refused are those the decision blocks; a name that only ends like a listed one,
// or carries it after the host, connects.
TEST(SocketUrlPatterns, RefuseExactlyTheBlockedHosts) {
    const auto patterns = socket_url_patterns();
    const auto listed = advertising_domains().front();
    const std::string cases[] = {
        cat({"ws://", listed, "/"}),
        cat({"wss://", listed, ":8443/live"}),
        cat({"wss://", listed, "./x"}),
        cat({"wss://", listed, ".:1/x"}),
        cat({"wss://a.b.", listed, "/x"}),
        cat({"wss://user:pw@", listed, "/x"}),
        cat({"wss://not", listed, "/x"}),
        cat({"wss://", listed, ".example/x"}),
        cat({"wss://example.com/?h=", listed}),
        "wss://www.youtube.com/pagead/socket",
        "wss://youtube.com:8443/api/stats/ads",
        "wss://www.youtube.com/live",
        "wss://a.youtube-nocookie.com/pagead/x",
        "wss://youtube-nocookie.com/pagead/x",
        cat({"https://", listed, "/"}),  // not a socket: the request hook decides it
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        const bool socket = url.starts_with("ws");
        EXPECT_EQ(matches_any(patterns, url), socket && should_block(url));
    }
}

}  // namespace
}  // namespace veska::filter
