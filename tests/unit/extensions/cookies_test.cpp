// cookies.getAll: which cookies an extension reads through its host permissions, and how its
// details narrow them down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/runtime/extension_cookies.hpp"

namespace veska::extensions {
namespace {

using nlohmann::json;

std::vector<StoredCookie> jar() {
    return {
        {"a", "1", "www.example.com", "/", false, false, std::nullopt, "lax"},
        {"b", "2", ".example.com", "/shop", true, true, 1800000000.0, "strict"},
        {"__cfduid", "3", ".tracker.test", "/", false, true, 1800000000.0, ""},
        {"c", "4", "other.test", "/", false, false, std::nullopt, "no_restriction"},
    };
}

std::vector<MatchPattern> hosts(std::vector<std::string> texts) {
    std::vector<MatchPattern> out;
    for (const auto& text : texts)
        out.push_back(*parse_match_pattern(text));
    return out;
}

// The names of the cookies given, in the jar's order.
std::string names(const CookieAnswer& answer) {
    EXPECT_EQ(answer.error, "");
    std::string out;
    for (const auto& cookie : json::parse(answer.value)) {
        if (!out.empty())
            out += ',';
        out += cookie["name"].get<std::string>();
    }
    return out;
}

TEST(Cookies, GetAllNarrowsByPermissionAndDetails) {
    struct Case {
        std::vector<std::string> permitted;
        const char* details;
        const char* expected;
    };
    const Case cases[] = {
        {{"<all_urls>"}, "{}", "a,b,__cfduid,c"},
        {{"http://*/*", "https://*/*"}, R"({"name": "__cfduid"})", "__cfduid"},
        // A host permission covers its host; "*." also the domain and every host below it.
        {{"*://www.example.com/*"}, "{}", "a"},
        {{"*://*.example.com/*"}, "{}", "a,b"},
        {{"*://*.test/*"}, "{}", "__cfduid,c"},
        {{"file:///*"}, "{}", ""},
        {{}, "{}", ""},
        // domain: the cookie's domain is it or below it, written with or without the dot.
        {{"<all_urls>"}, R"({"domain": "example.com"})", "a,b"},
        {{"<all_urls>"}, R"({"domain": ".www.example.com"})", "a"},
        // url: what a request there would carry (host, path, secure only over https).
        {{"<all_urls>"}, R"({"url": "http://www.example.com/shop/cart"})", "a"},
        {{"<all_urls>"}, R"({"url": "https://www.example.com/shop/cart"})", "a,b"},
        {{"<all_urls>"}, R"({"url": "https://www.example.com/shopping"})", "a"},
        {{"<all_urls>"}, R"({"url": "https://sub.other.test/"})", ""},
        {{"<all_urls>"}, R"({"secure": false, "session": true})", "a,c"},
        {{"<all_urls>"}, R"({"path": "/shop", "storeId": "0"})", "b"},
        // Firefox's firstPartyDomain, which Privacy Badger passes as null, changes nothing.
        {{"<all_urls>"}, R"({"name": "__cfduid", "firstPartyDomain": null})", "__cfduid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.details);
        EXPECT_EQ(names(cookies_get_all(jar(), c.details, hosts(c.permitted))), c.expected);
    }
}

TEST(Cookies, CookieObjectsAsChromiumWritesThem) {
    const auto answer =
        cookies_get_all(jar(), R"({"domain": "example.com"})", hosts({"<all_urls>"}));
    const auto cookies = json::parse(answer.value);
    ASSERT_EQ(cookies.size(), 2U);
    EXPECT_EQ(cookies[0], json::parse(R"({"name": "a", "value": "1", "domain": "www.example.com",
        "hostOnly": true, "path": "/", "secure": false, "httpOnly": false, "sameSite": "lax",
        "session": true, "storeId": "0"})"));
    EXPECT_EQ(cookies[1]["hostOnly"], false);
    EXPECT_EQ(cookies[1]["expirationDate"], 1800000000.0);
    EXPECT_EQ(cookies[1]["session"], false);
}

TEST(Cookies, InvalidDetailsAreErrors) {
    for (const char* details : {"null", "[]", R"({"name": 1})", R"({"secure": "yes"})",
                                R"({"storeId": "1"})", R"({"url": "not an address"})"}) {
        SCOPED_TRACE(details);
        const auto answer = cookies_get_all(jar(), details, hosts({"<all_urls>"}));
        EXPECT_NE(answer.error, "");
        EXPECT_EQ(answer.value, "");
    }
}

TEST(Cookies, HostPermissionsFromEitherManifestKey) {
    const auto found = host_permissions(R"({"permissions": ["storage", "https://a.test/*", 3],
        "host_permissions": ["*://*.b.test/*"], "optional_permissions": ["<all_urls>"]})");
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].host, "a.test");
    EXPECT_TRUE(found[1].subdomains);
    EXPECT_TRUE(host_permissions("not json").empty());
}

}  // namespace
}  // namespace veska::extensions
