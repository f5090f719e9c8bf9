// declarativeNetRequest's portable side: Chromium's urlFilter syntax and its WebKit regular
// expression, reading and refusing rules, conditions, the precedence of actions and
// extensions, redirect targets, header changes, and one extension's rules with their file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/runtime/dnr_content_rules.hpp"
#include "extensions/runtime/dnr_match.hpp"
#include "extensions/runtime/dnr_rules.hpp"
#include "extensions/runtime/dnr_state.hpp"
#include "fake/temp_dir.hpp"

namespace veska::extensions::dnr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Turns JSON text into a Rule for tests that need a valid one. The check is an EXPECT, so a typo
// in a test's rule is reported with the parser's message but does not stop the test.
Rule rule(const std::string& text) {
    auto parsed = parse_rule(text);
    EXPECT_TRUE(parsed.rule) << text << ": " << parsed.error;
    // After a failed parse the optional is empty and must not be dereferenced. A default Rule lets
    // the caller go on, so later failures in the same test may only follow from this one.
    return parsed.rule ? *parsed.rule : Rule{};
}

// --- urlFilter --------------------------------------------------------------------------------

struct FilterCase {
    const char* filter;
    const char* url;
    // Holds for both engines: the portable matcher and the converted regular expression must give
    // this same answer.
    bool matches;
};

constexpr FilterCase kFilters[] = {
    // Unanchored: anywhere, case-insensitive by default.
    {"abc", "http://example.com/xABCx", true},
    {"abc", "http://example.com/ab", false},
    // "|" anchors at the start and the end.
    {"|http://a.com", "http://a.com/x", true},
    {"|a.com", "http://a.com/x", false},
    {"x.js|", "http://a.com/x.js", true},
    {"x.js|", "http://a.com/x.js?q", false},
    // "||" at the host or a parent domain, never in the middle of a label or the path.
    {"||ads.com", "http://ads.com/", true},
    {"||ads.com", "https://sub.ads.com/x", true},
    {"||ads.com", "http://badads.com/", false},
    {"||ads.com", "http://a.com/ads.com", false},
    {"||ads.com", "http://user@ads.com/", true},
    // "^" is a separator or the end; letters, digits and "_-.%" are not.
    {"||ads.com^", "http://ads.com:8080/", true},
    {"||ads.com^", "http://ads.com", true},
    {"||ads.com^", "http://ads.community/", false},
    {"||ads.com^", "http://ads.com.evil/", false},
    {"a^b", "http://x/a/b", true},
    {"a^b", "http://x/a-b", false},
    {"a^|", "http://x/a", true},
    {"a^|", "http://x/a/", true},
    {"a^|", "http://x/a/b", false},
    {"a^*", "http://x/a", true},
    // "*" is any run.
    {"||a.com/*/ad.js", "http://a.com/x/y/ad.js", true},
    {"||a.com/*/ad.js", "http://a.com/ad.js", false},
    {"*ad*", "http://x/bad", true},
    {"|http://*.png|", "http://a.com/p.png", true},
    // Regular-expression characters are plain characters in a filter.
    {"a.b", "http://x/aXb", false},
    {"a+b?(c)", "http://x/a+b?(c)", true},
};

// Ties the two readings of a filter together. If one is changed without the other, a request could
// be judged differently by WebKit's list than by the rules evaluated in this code.
TEST(DnrUrlFilter, MatchesAsChromiumAndAsItsWebKitRegex) {
    for (const auto& [filter, url, expected] : kFilters) {
        // The last argument asks for case-sensitive matching; false is the default of a rule,
        // which is why "abc" finds "xABCx".
        EXPECT_EQ(url_filter_matches(filter, url, false), expected) << filter << " " << url;
        // WebKit runs the converted expression, case-insensitively, against the address.
        const std::regex converted(url_filter_regex(filter), std::regex::icase);
        // A search and not a full match, because a filter without anchors may match anywhere.
        // Where a filter has anchors, the converted expression has to carry them itself.
        EXPECT_EQ(std::regex_search(std::string(url), converted), expected)
            << filter << " -> " << url_filter_regex(filter) << " on " << url;
    }
}

// The same address is tried with the flag on and off. The second check shows that the flag still
// lets text of equal case through, so it narrows the match and does not switch it off.
TEST(DnrUrlFilter, CaseSensitiveWhenAsked) {
    EXPECT_FALSE(url_filter_matches("ABC", "http://x/abc", true));
    EXPECT_TRUE(url_filter_matches("abc", "http://x/abc", true));
    EXPECT_TRUE(url_filter_matches("ABC", "http://x/abc", false));
}

// --- reading rules ----------------------------------------------------------------------------

struct ParseCase {
    const char* rule;
    // Compared as a substring, so the wording around it may change freely, but the quoted key or
    // phrase must stay.
    const char* error;  // part of the message; empty: valid
};

// The texts are raw strings, so backslashes reach the JSON parser: "a\nb" becomes a value with a
// real line break, and "\\1" becomes the group reference \1. Neighbouring rows mark a boundary.
// Appending to "x-a" is refused while appending to "Cookie" is accepted, so the header's name
// decides. allowAllRequests needs resourceTypes: main_frame alone passes, but main_frame with
// script does not, and neither does leaving them out.
const ParseCase kParses[] = {
    {R"({"id":1,"condition":{"urlFilter":"||a.com"},"action":{"type":"block"}})", ""},
    {R"({"id":1,"priority":5,"condition":{},"action":{"type":"allow"}})", ""},
    {R"({"condition":{},"action":{"type":"block"}})", "valid \"id\""},
    {R"({"id":0,"condition":{},"action":{"type":"block"}})", "valid \"id\""},
    {R"({"id":2,"priority":0,"condition":{},"action":{"type":"block"}})",
     "Rule with id 2 has an invalid value for priority key. This should be greater than or equal "
     "to 1."},
    {R"({"id":3,"action":{"type":"block"}})", "\"condition\""},
    {R"({"id":4,"condition":{},"action":{"type":"explode"}})", "\"action.type\""},
    {R"({"id":5,"condition":{"urlFilter":"a","regexFilter":"b"},"action":{"type":"block"}})",
     "both"},
    {R"({"id":6,"condition":{"urlFilter":"||*x"},"action":{"type":"block"}})",
     "condition.urlFilter"},
    {R"({"id":7,"condition":{"urlFilter":""},"action":{"type":"block"}})", "condition.urlFilter"},
    {R"({"id":8,"condition":{"regexFilter":"a("},"action":{"type":"block"}})",
     "invalid regular expression"},
    {R"({"id":9,"condition":{"resourceTypes":[]},"action":{"type":"block"}})", "resourceTypes"},
    {R"({"id":10,"condition":{"resourceTypes":["sound"]},"action":{"type":"block"}})",
     "resourceTypes"},
    {R"({"id":11,"condition":{"resourceTypes":["image"],"excludedResourceTypes":["image"]},"action":{"type":"block"}})",
     "same resource type"},
    {R"({"id":12,"condition":{"requestDomains":["bü.de"]},"action":{"type":"block"}})",
     "non-ASCII"},
    {R"({"id":13,"condition":{"requestMethods":["fly"]},"action":{"type":"block"}})",
     "requestMethods"},
    {R"({"id":14,"condition":{"domainType":"secondParty"},"action":{"type":"block"}})",
     "domainType"},
    {R"({"id":15,"condition":{},"action":{"type":"allowAllRequests"}})", "allowAllRequests"},
    {R"({"id":16,"condition":{"resourceTypes":["main_frame","script"]},"action":{"type":"allowAllRequests"}})",
     "allowAllRequests"},
    {R"({"id":17,"condition":{"resourceTypes":["main_frame"]},"action":{"type":"allowAllRequests"}})",
     ""},
    {R"({"id":18,"condition":{},"action":{"type":"redirect"}})", "action.redirect"},
    {R"({"id":19,"condition":{},"action":{"type":"redirect","redirect":{"extensionPath":"x.js"}}})",
     "extensionPath"},
    {R"({"id":20,"condition":{},"action":{"type":"redirect","redirect":{"url":"http://a/","extensionPath":"/x"}}})",
     "action.redirect"},
    {R"({"id":21,"condition":{},"action":{"type":"redirect","redirect":{"regexSubstitution":"\\1"}}})",
     "without \"condition.regexFilter\""},
    {R"({"id":22,"condition":{},"action":{"type":"redirect","redirect":{"transform":{"scheme":"javascript"}}}})",
     "transform.scheme"},
    {R"({"id":23,"condition":{},"action":{"type":"redirect","redirect":{"transform":{"query":"a=1"}}}})",
     "transform.query"},
    {R"({"id":24,"condition":{},"action":{"type":"redirect","redirect":{"url":"not a url"}}})",
     "redirect.url"},
    {R"({"id":25,"condition":{},"action":{"type":"modifyHeaders"}})", "changes no header"},
    {R"({"id":26,"condition":{},"action":{"type":"modifyHeaders","requestHeaders":[{"header":"x-a","operation":"set"}]}})",
     "without a value"},
    {R"({"id":27,"condition":{},"action":{"type":"modifyHeaders","requestHeaders":[{"header":"x-a","operation":"remove","value":"v"}]}})",
     "value to remove"},
    {R"({"id":28,"condition":{},"action":{"type":"modifyHeaders","requestHeaders":[{"header":"x-a","operation":"append","value":"v"}]}})",
     "may only be set or removed"},
    {R"({"id":29,"condition":{},"action":{"type":"modifyHeaders","requestHeaders":[{"header":"bad name","operation":"set","value":"v"}]}})",
     "invalid header name"},
    {R"({"id":30,"condition":{},"action":{"type":"modifyHeaders","requestHeaders":[{"header":"x-a","operation":"set","value":"a\nb"}]}})",
     "value"},
    {R"({"id":31,"condition":{},"action":{"type":"modifyHeaders","responseHeaders":[{"header":"x-a","operation":"set","value":"v"}]}})",
     "response headers"},
    {R"({"id":32,"condition":{},"action":{"type":"modifyHeaders","requestHeaders":[{"header":"Cookie","operation":"append","value":"a=b"}]}})",
     ""},
    {R"x({"id":33,"condition":{"regexFilter":"a(?=b)"},"action":{"type":"block"}})x",
     "not supported"},
    {R"(["not", "an", "object"])", "not an object"},
};

// Runs the whole table with EXPECT, so one bad row does not hide the rest. A refused rule must
// both lack a value and explain itself.
TEST(DnrRules, ValidRulesAreReadAndInvalidOnesNamed) {
    for (const auto& [text, error] : kParses) {
        const auto parsed = parse_rule(text);
        // An empty expected message marks a valid rule. It has to be tested first, since find("")
        // succeeds on any string and would prove nothing.
        if (std::string_view(error).empty()) {
            EXPECT_TRUE(parsed.rule) << text << ": " << parsed.error;
        } else {
            EXPECT_FALSE(parsed.rule) << text;
            // Checks the reason and not just the refusal; otherwise a rule refused for some other
            // mistake in its text would still pass.
            EXPECT_NE(parsed.error.find(error), std::string::npos) << text << ": " << parsed.error;
        }
    }
}

// A bad entry costs only itself. Of the five entries, id 2 has an unknown action, the second id 1
// is a duplicate and 7 is not an object, which leaves ids 1 and 3 and three errors.
TEST(DnrRules, AListKeepsItsGoodRulesAndSaysWhichItLeftOut) {
    const auto parsed = parse_rules(R"([
        {"id":1,"condition":{"urlFilter":"a"},"action":{"type":"block"}},
        {"id":2,"condition":{"urlFilter":"b"},"action":{"type":"fly"}},
        {"id":1,"condition":{"urlFilter":"c"},"action":{"type":"block"}},
        7,
        {"id":3,"condition":{"urlFilter":"d"},"action":{"type":"allow"}}])");
    // ASSERT, because the next lines index into the vector.
    ASSERT_EQ(parsed.rules.size(), 2u);
    EXPECT_EQ(parsed.rules[0].id, 1);
    EXPECT_EQ(parsed.rules[1].id, 3);
    ASSERT_EQ(parsed.errors.size(), 3u);
    // Errors keep the order of the input, so index 1 is the repeated id. The message also shows
    // that it was the later of the two rules with id 1 that was dropped.
    EXPECT_NE(parsed.errors[1].find("unique"), std::string::npos);
    // Broken JSON, an empty text and JSON that is not an array all give an empty list and no
    // exception. "[[[[" covers nesting that is never closed.
    for (const char* text : {"", "{", "{}", "null", "[[[[", "\"x\""})
        EXPECT_TRUE(parse_rules(text).rules.empty()) << text;
}

// --- conditions -------------------------------------------------------------------------------

Request request(const char* url, ResourceType type = ResourceType::Script,
                const char* initiator = "http://page.com/", const char* method = "get") {
    // Builds a script load from page.com with method get unless told otherwise, so a case names
    // only the part it is about.
    Request out;
    out.url = url;
    // Types are held as a bit mask; a request made here has exactly one bit set.
    out.types = bit(type);
    out.initiator = initiator;
    // The top document is taken to be the initiator. A test that needs the two to differ sets top
    // afterwards, as the allowAllRequests test does.
    out.top = initiator;
    // Methods are given in lower case, the same form in which the rules in these tests write them.
    out.method = method;
    return out;
}

struct ConditionCase {
    const char* condition;
    Request request;
    bool matches;
};

TEST(DnrConditions, EachPartOfACondition) {
    // Some defaults interact. An empty condition skips main_frame, yet naming
    // excludedResourceTypes drops that default, so excluding image lets main_frame match. With no
    // initiator, initiatorDomains cannot match, while excludedInitiatorDomains has nothing to
    // exclude and lets the request through. "propfind" counts as "other". cdn.page.com is first
    // party to page.com because they share a site, not a host. isUrlFilterCaseSensitive governs
    // regexFilter too, despite its name.
    const ConditionCase cases[] = {
        // Without resourceTypes every type but main_frame.
        {R"({})", request("http://a.com/", ResourceType::Image), true},
        {R"({})", request("http://a.com/", ResourceType::MainFrame), false},
        {R"({"resourceTypes":["main_frame"]})", request("http://a.com/", ResourceType::MainFrame),
         true},
        {R"({"excludedResourceTypes":["image"]})", request("http://a.com/", ResourceType::Image),
         false},
        {R"({"excludedResourceTypes":["image"]})",
         request("http://a.com/", ResourceType::MainFrame), true},
        {R"({"requestDomains":["a.com"]})", request("http://x.a.com/"), true},
        {R"({"requestDomains":["a.com"]})", request("http://xa.com/"), false},
        {R"({"requestDomains":["a.com"],"excludedRequestDomains":["x.a.com"]})",
         request("http://x.a.com/"), false},
        {R"({"initiatorDomains":["page.com"]})", request("http://a.com/"), true},
        {R"({"initiatorDomains":["page.com"]})", request("http://a.com/", ResourceType::Script, ""),
         false},
        {R"({"excludedInitiatorDomains":["page.com"]})", request("http://a.com/"), false},
        {R"({"excludedInitiatorDomains":["page.com"]})",
         request("http://a.com/", ResourceType::Script, ""), true},
        {R"({"requestMethods":["post"]})",
         request("http://a.com/", ResourceType::XmlHttpRequest, "http://p/", "post"), true},
        {R"({"requestMethods":["post"]})", request("http://a.com/"), false},
        {R"({"excludedRequestMethods":["get"]})", request("http://a.com/"), false},
        {R"({"requestMethods":["other"]})",
         request("http://a.com/", ResourceType::Script, "http://p/", "propfind"), true},
        {R"({"domainType":"thirdParty"})", request("http://cdn.page.com/"), false},
        {R"({"domainType":"thirdParty"})", request("http://a.com/"), true},
        {R"({"domainType":"firstParty"})", request("http://cdn.page.com/"), true},
        {R"({"regexFilter":"^http://a\\.com/[0-9]+$"})", request("http://a.com/123"), true},
        {R"({"regexFilter":"^http://a\\.com/[0-9]+$"})", request("http://a.com/12x"), false},
        {R"({"regexFilter":"A\\.COM"})", request("http://a.com/"), true},
        {R"({"regexFilter":"A\\.COM","isUrlFilterCaseSensitive":true})", request("http://a.com/"),
         false},
        {R"({"tabIds":[1]})", request("http://a.com/"), false},
    };
    for (const auto& [condition, req, expected] : cases) {
        // The parser takes whole rules, so the condition is set into one. The block action is
        // filler and plays no part in matching.
        const auto text =
            std::string(R"({"id":1,"action":{"type":"block"},"condition":)") + condition + "}";
        EXPECT_EQ(matches(rule(text), req), expected) << condition << " " << req.url;
    }
}

// --- precedence -------------------------------------------------------------------------------

ExtensionRules extension(const char* id, const std::vector<std::string>& rules, bool hosts = true) {
    // One extension's rules as decide() takes them. The texts go through rule(), so an invalid one
    // fails the test where it is built.
    ExtensionRules out;
    out.id = id;
    for (const auto& text : rules)
        out.rules.push_back(rule(text));
    // Host access is a list of regular expressions over addresses. This one covers all http and
    // https pages; with hosts false the list stays empty, which means no access at all.
    if (hosts)
        out.hosts.emplace_back("^https?://");
    return out;
}

// Writes a rule for scripts from a.com, so that the rules in a test differ in id, priority and
// action only. The extra text lands inside the action object right after its type, so it must
// begin with a comma or be empty.
std::string r(int id, int priority, const char* action, const char* extra = "") {
    return "{\"id\":" + std::to_string(id) + ",\"priority\":" + std::to_string(priority) +
           ",\"condition\":{\"urlFilter\":\"||a.com\",\"resourceTypes\":[\"script\"]},\"action\":{"
           "\"type\":\"" +
           action + "\"" + extra + "}}";
}
// Starts with a comma because r() appends it directly after the action's type.
const char* kToB = R"(,"redirect":{"url":"http://b.com/"})";

// Covers the order decide() follows: priority first within one extension, then allow, block,
// upgrade and redirect at equal priority, then the contest between extensions.
TEST(DnrPrecedence, PriorityThenActionThenExtension) {
    using Kind = Decision::Kind;
    struct Case {
        const char* what;
        std::vector<ExtensionRules> extensions;
        Kind kind;
    };
    // In most of the rows with equal priority the winning rule comes second, so a decision that
    // simply took the first match would fail. Priorities are compared within one extension and not
    // across them: e allows at 9 and f blocks at 1, and the block still wins. The last row leaves
    // out host access, which a redirect needs.
    const Case cases[] = {
        {"allow beats block at one priority",
         {extension("e", {r(1, 1, "block"), r(2, 1, "allow")})},
         Kind::Allow},
        {"a higher block beats allow",
         {extension("e", {r(1, 2, "block"), r(2, 1, "allow")})},
         Kind::Block},
        {"block beats redirect at one priority",
         {extension("e", {r(1, 1, "redirect", kToB), r(2, 1, "block")})},
         Kind::Block},
        {"a higher redirect beats block",
         {extension("e", {r(1, 2, "redirect", kToB), r(2, 1, "block")})},
         Kind::Redirect},
        {"block beats upgrade",
         {extension("e", {r(1, 1, "upgradeScheme"), r(2, 1, "block")})},
         Kind::Block},
        {"upgrade beats redirect",
         {extension("e", {r(1, 1, "redirect", kToB), r(2, 1, "upgradeScheme")})},
         Kind::Upgrade},
        {"one extension's block beats another's allow",
         {extension("e", {r(1, 9, "allow")}), extension("f", {r(1, 1, "block")})},
         Kind::Block},
        {"a redirect without host access does nothing",
         {extension("e", {r(1, 1, "redirect", kToB)}, false)},
         Kind::None},
    };
    // All cases use one address and the default script type, which the condition written by r()
    // matches.
    for (const auto& [what, extensions, kind] : cases)
        EXPECT_EQ(decide(extensions, request("http://a.com/x")).kind, kind) << what;
}

// The order of the vector stands for the order of installation. The later extension wins with
// priority 1 against the earlier one's 5, which again shows that priorities do not cross
// extensions.
TEST(DnrPrecedence, TheLastInstalledExtensionRedirects) {
    const auto decision =
        decide({extension("e", {r(1, 5, "redirect", R"(,"redirect":{"url":"http://old.com/"})")}),
                extension("f", {r(1, 1, "redirect", R"(,"redirect":{"url":"http://new.com/"})")})},
               request("http://a.com/x"));
    EXPECT_EQ(decision.url, "http://new.com/");
}

TEST(DnrPrecedence, AllowAllRequestsHoldsForTheLoadsOfItsDocument) {
    // The allowAllRequests rule has priority 2 and sits between blocks of 1 and 3. Its condition
    // describes the page, page.com, and not the script that is loaded, so it can only take effect
    // through the request's top document.
    const auto rules = extension(
        "e",
        {R"({"id":1,"priority":2,"condition":{"urlFilter":"||page.com","resourceTypes":["main_frame"]},"action":{"type":"allowAllRequests"}})",
         r(2, 1, "block"), r(3, 3, "block", "")});
    auto req = request("http://a.com/x");
    // Spelled out although the default initiator already gives this value, because the top
    // document is what the test varies.
    req.top = "http://page.com/";
    // Above the lower block, below the higher one.
    EXPECT_EQ(decide({extension("e", {rules.rules[0].json, rules.rules[1].json})}, req).kind,
              Decision::Kind::Allow);
    // With all three rules present the block of priority 3 stands above the allow of 2, so the
    // script is blocked.
    EXPECT_EQ(decide({rules}, req).kind, Decision::Kind::Block);
    // The initiator is still page.com here. The block returning therefore shows that the top
    // document is what counts, not the initiator.
    req.top = "http://other.com/";
    EXPECT_EQ(decide({extension("e", {rules.rules[0].json, rules.rules[1].json})}, req).kind,
              Decision::Kind::Block);
}

TEST(DnrPrecedence, HeaderChangesAboveTheAllowAndInOrder) {
    // Writes a modifyHeaders rule with a single request header change.
    const auto set = [](int id, int priority, const char* header, const char* op,
                        const char* value) {
        std::string change =
            std::string(R"({"header":")") + header + R"(","operation":")" + op + "\"";
        // A null value leaves the key out altogether. That matters for remove, since a rule that
        // gives a value to remove is refused when it is read.
        if (value)
            change += std::string(R"(,"value":")") + value + "\"";
        return "{\"id\":" + std::to_string(id) + ",\"priority\":" + std::to_string(priority) +
               R"(,"condition":{"urlFilter":"||a.com"},"action":{"type":"modifyHeaders","requestHeaders":[)" +
               change + "}]}}";
    };
    // The allow has priority 2, so x-low at 1 is dropped and the changes from 3 up remain. They
    // are applied from the highest down: the set at 4 fixes x-a to "higher" and the later one at 3
    // no longer counts, while the cookie appends both apply, a=1 from 5 before b=2 from 6's
    // priority of 4.
    const auto decision = decide(
        {extension(
            "e", {set(1, 1, "x-low", "set", "1"), r(2, 2, "allow"), set(3, 3, "x-a", "set", "high"),
                  set(4, 4, "x-a", "set", "higher"), set(5, 5, "cookie", "append", "a=1"),
                  set(6, 4, "cookie", "append", "b=2"), set(7, 6, "referer", "remove", nullptr)})},
        request("http://a.com/x"));
    // Allowing a request does not discard its header changes; the decision carries both.
    EXPECT_EQ(decision.kind, Decision::Kind::Allow);
    // The names differ in case from those in the rules, so this also checks that headers are
    // compared without regard to case.
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Referer", "http://p/"}, {"Cookie", "z=0"}, {"X-Low", "0"}};
    apply_header_changes(decision.request_headers, headers);
    // An existing header keeps its place and spelling, "Cookie", and the appended values are
    // joined with "; " as cookies are. x-a was not there before, so it goes at the end, spelled as
    // in the rule. X-Low keeps 0 because its rule lost to the allow.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Cookie", "z=0; a=1; b=2"}, {"X-Low", "0"}, {"x-a", "higher"}};
    EXPECT_EQ(headers, expected);
}

// --- redirects --------------------------------------------------------------------------------

TEST(DnrRedirect, EachKindOfTarget) {
    // The condition is part of the case because regexSubstitution takes its groups from the rule's
    // regexFilter.
    struct Case {
        const char* redirect;
        const char* condition;
        const char* url;
        const char* target;  // empty: none
    };
    const Case cases[] = {
        {R"({"url":"https://b.com/x"})", R"({})", "http://a.com/", "https://b.com/x"},
        {R"({"extensionPath":"/stub.js?a=1"})", R"({})", "http://a.com/",
         "chrome-extension://ext/stub.js?a=1"},
        {R"({"transform":{"scheme":"https","host":"b.com","port":"8443"}})", R"({})",
         "http://a.com:81/p?q#f", "https://b.com:8443/p?q#f"},
        {R"({"transform":{"path":"/new","query":"?x=1","fragment":"#top"}})", R"({})",
         "http://a.com/old?y", "http://a.com/new?x=1#top"},
        {R"({"transform":{"queryTransform":{"removeParams":["utm"],"addOrReplaceParams":[{"key":"a","value":"2"},{"key":"n","value":"x y"},{"key":"only","value":"1","replaceOnly":true}]}}})",
         R"({})", "http://a.com/?utm=1&a=1&k=v", "http://a.com/?a=2&k=v&n=x%20y"},
        {R"({"regexSubstitution":"https://\\1.b.com/\\2"})",
         R"({"regexFilter":"^http://([a-z]+)\\.a\\.com/(.*)$"})", "http://www.a.com/p/q",
         "https://www.b.com/p/q"},
        {R"({"regexSubstitution":"X"})", R"({"regexFilter":"a\\.com"})", "http://a.com/",
         "http://x/"},
        // Never to a local file or the browser's own pages.
        {R"({"url":"file:///etc/passwd"})", R"({})", "http://a.com/", ""},
        {R"({"url":"veska-blocked:///"})", R"({})", "http://a.com/", ""},
        {R"({"regexSubstitution":"file:///\\1"})", R"({"regexFilter":"^http://a\\.com/(.*)$"})",
         "http://a.com/etc", ""},
    };
    for (const auto& [redirect, condition, url, target] : cases) {
        const auto text = std::string(R"({"id":1,"action":{"type":"redirect","redirect":)") +
                          redirect + R"(},"condition":)" + condition + "}";
        // "ext" is the extension's id, which becomes the host of the address for an extensionPath.
        const auto out = redirect_target(rule(text), "ext", url);
        // No target and an empty one compare equal here. The refused rows do pass rule(), so the
        // refusal comes when the target is computed, which for a substitution is the first moment
        // its result is known.
        EXPECT_EQ(out.value_or(""), target) << redirect << " on " << url;
    }
}

// --- WebKit's rule list -----------------------------------------------------------------------

TEST(DnrContentRules, PrioritiesBecomeTheListsOrder) {
    // Given out of priority order on purpose, so that the list has to be sorted and cannot just
    // follow the input.
    std::vector<Rule> rules = {rule(r(1, 1, "allow")), rule(r(2, 2, "block")),
                               rule(r(3, 1, "block")), rule(r(4, 2, "upgradeScheme")),
                               rule(r(5, 3, "redirect", kToB))};
    // WebKit goes through its list in order, and ignore-previous-rules cancels what came before.
    // Low priorities therefore come first, and at one priority the stronger action comes last.
    const auto list = json::parse(content_rule_list(rules));
    std::vector<std::string> actions;
    for (const auto& entry : list)
        actions.push_back(entry["action"]["type"].get<std::string>());
    // p1: block, allow; p2: upgrade (cancel, make-https), block; p3: the redirect lets it pass.
    const std::vector<std::string> expected = {
        "block", "ignore-previous-rules", "ignore-previous-rules", "make-https",
        "block", "ignore-previous-rules"};
    // Five rules give six entries, because the upgrade needs two: one to cancel the lower rules
    // and one for make-https.
    EXPECT_EQ(actions, expected);
    // With nothing to express, the result is an empty string and not an empty JSON array, so
    // callers can test for it. A rule that only changes headers counts as nothing here too.
    EXPECT_EQ(content_rule_list({}), "");
    EXPECT_EQ(
        content_rule_list({rule(
            R"({"id":1,"condition":{},"action":{"type":"modifyHeaders","requestHeaders":[{"header":"x","operation":"remove"}]}})")}),
        "");
}

TEST(DnrContentRules, TypesDomainsAndMethodsAsWebKitNamesThem) {
    // One rule may need several entries. A url-filter in WebKit has no alternation, so each
    // request domain gets its own, and main_frame needs a load-context that would be wrong for
    // script and xmlhttprequest, so the types are split as well.
    const auto list = json::parse(content_rule_list({rule(
        R"({"id":1,"condition":{"requestDomains":["a.com","b.org"],"resourceTypes":["main_frame","script","xmlhttprequest"],"requestMethods":["get"],"domainType":"thirdParty","initiatorDomains":["p.com"]},"action":{"type":"block"}})")}));
    // Two domains times two type groups.
    ASSERT_EQ(list.size(), 4u);
    // The first entry is a.com with the main_frame group; the second is the same domain with the
    // other types.
    const auto& top = list[0]["trigger"];
    EXPECT_EQ(top["resource-type"], json::array({"document"}));
    // "document" alone would also cover frames inside a page. The load context narrows it to the
    // top one, as main_frame means.
    EXPECT_EQ(top["load-context"], json::array({"top-frame"}));
    EXPECT_EQ(top["request-method"], "get");
    EXPECT_EQ(top["load-type"], json::array({"third-party"}));
    // xmlhttprequest becomes two WebKit types, so the array has one name more than the rule gave.
    EXPECT_EQ(list[1]["trigger"]["resource-type"], json::array({"script", "raw", "fetch"}));
    // The domain is tested by running the expression and not by comparing its text, so the way it
    // is written may change as long as subdomains match and "xa.com" does not.
    const std::regex domain(list[0]["trigger"]["url-filter"].get<std::string>());
    EXPECT_TRUE(std::regex_search(std::string("http://x.a.com/"), domain));
    EXPECT_FALSE(std::regex_search(std::string("http://xa.com/"), domain));
    const std::regex frame(top["if-frame-url"][0].get<std::string>());
    EXPECT_TRUE(std::regex_search(std::string("https://www.p.com/page"), frame));
}

TEST(DnrContentRules, WhatWebKitCannotSayIsNamed) {
    // These conditions are valid rules and pass rule(), but cannot be put into WebKit's list.
    // requestDomains with urlFilter is among them because both would need the entry's one
    // url-filter. The regexFilter cases are alternation, a counted repeat and the class \d.
    for (const char* condition :
         {R"({"excludedRequestDomains":["a.com"]})",
          R"({"requestDomains":["a.com"],"urlFilter":"x"})", R"({"regexFilter":"a|b"})",
          R"({"regexFilter":"a{2}"})", R"({"regexFilter":"\\d"})",
          R"({"excludedRequestMethods":["get"]})", R"({"tabIds":[1]})"}) {
        const auto text =
            std::string(R"({"id":1,"action":{"type":"block"},"condition":)") + condition + "}";
        EXPECT_FALSE(content_rule_problem(rule(text)).empty()) << condition;
    }
    // The alternation is refused inside a group too, not just at the top level of the expression.
    EXPECT_FALSE(
        content_rule_problem(
            rule(
                R"({"id":1,"action":{"type":"block"},"condition":{"regexFilter":"^https?://[a-z]+\\.com/(ad|x)?"}})"))
            .empty());
    // The counterpart, so that the check does not refuse too much: an anchor, "?", a character
    // range, "+" and ".*" can all be expressed.
    EXPECT_TRUE(
        content_rule_problem(
            rule(
                R"({"id":1,"action":{"type":"block"},"condition":{"regexFilter":"^https?://[a-z]+\\.com/a.*"}})"))
            .empty());
}

// --- one extension's rules --------------------------------------------------------------------

void write(const fs::path& file, const std::string& text) {
    // An ofstream does not create missing directories, and "rules" does not exist yet when
    // one.json is written.
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read right after.
    std::ofstream(file, std::ios::binary) << text;
}

// Follows one extension through its life: static rulesets, changes by API calls, a second start
// from the saved file, removal, and the rules handed to the web processes. The steps build on each
// other, so the counts below depend on the calls above them.
TEST(DnrState, StaticRulesetsDynamicRulesKeptAndSessionRulesNot) {
    fake::TempDir dir;
    const auto folder = dir.path() / "ext";
    // One usable rule, one with an unknown action, and one that is valid but that WebKit's list
    // cannot express.
    write(folder / "rules" / "one.json",
          R"([{"id":1,"condition":{"urlFilter":"||one.com"},"action":{"type":"block"}},
              {"id":2,"condition":{"urlFilter":"x"},"action":{"type":"fly"}},
              {"id":3,"condition":{"excludedRequestDomains":["a.com"]},"action":{"type":"block"}}])");
    write(folder / "two.json",
          R"([{"id":1,"condition":{"urlFilter":"||two.com"},"action":{"type":"block"}}])");
    // The paths are given with and without a leading slash. "gone" names a file that does not
    // exist, but it is disabled, and it adds nothing to the problems counted below.
    const std::string manifest = R"({"manifest_version":3,"permissions":["declarativeNetRequest"],
        "host_permissions":["*://*.a.com/*"],
        "declarative_net_request":{"rule_resources":[
          {"id":"one","enabled":true,"path":"/rules/one.json"},
          {"id":"two","enabled":false,"path":"two.json"},
          {"id":"gone","enabled":false,"path":"missing.json"}]}})";
    const auto file = rules_path(dir.path(), "ext");
    auto open = ExtensionFolder::open(folder);
    ASSERT_TRUE(open);
    // The folder is passed by pointer, so it is declared before the state and outlives it.
    ExtensionRuleState state("ext", manifest, &*open, file);
    ASSERT_TRUE(state.permitted());
    EXPECT_EQ(state.applied().size(), 1u);
    EXPECT_EQ(state.static_problems(), 2u);  // the invalid rule and the inexpressible one
    // Arguments and results are JSON text, and "null" stands for a call without arguments.
    EXPECT_EQ(state.call("getEnabledRulesets", "null").value, R"(["one"])");
    EXPECT_EQ(state.call("updateEnabledRulesets", R"({"enableRulesetIds":["nope"]})").error,
              "Invalid ruleset id: nope.");
    // Enabling and disabling go in one call, and changed reports that the applied rules are
    // different now.
    EXPECT_TRUE(state
                    .call("updateEnabledRulesets",
                          R"({"enableRulesetIds":["two"],"disableRulesetIds":["one"]})")
                    .changed);
    EXPECT_EQ(state.call("getEnabledRulesets", "null").value, R"(["two"])");

    const auto add =
        R"({"addRules":[{"id":7,"priority":2,"condition":{"urlFilter":"||dyn.com"},"action":{"type":"block"}}]})";
    EXPECT_TRUE(state.call("updateDynamicRules", add).changed);
    // The same text a second time: id 7 is already taken, and adding does not silently replace it.
    EXPECT_NE(state.call("updateDynamicRules", add).error.find("unique"), std::string::npos);
    EXPECT_NE(state
                  .call("updateDynamicRules",
                        R"({"addRules":[{"id":8,"condition":{},"action":{"type":"fly"}}]})")
                  .error.find("id 8"),
              std::string::npos);
    // Session rules have ids of their own. This id 1 stands beside the static id 1 in two.json
    // without a clash.
    EXPECT_TRUE(
        state
            .call(
                "updateSessionRules",
                R"({"addRules":[{"id":1,"condition":{"urlFilter":"s"},"action":{"type":"allow"}}]})")
            .changed);
    // The session rule, dynamic rule 7 and the one rule of ruleset "two".
    EXPECT_EQ(state.applied().size(), 3u);
    EXPECT_EQ(state.applied()[0].action, ActionType::Allow);  // session rules first
    EXPECT_EQ(json::parse(state.call("getDynamicRules", R"({"ruleIds":[7]})").value).size(), 1u);
    // An unknown id gives an empty array and not an error.
    EXPECT_EQ(json::parse(state.call("getDynamicRules", R"({"ruleIds":[9]})").value).size(), 0u);

    // Read again, as at the next start: dynamic rules and the enabled rulesets stay.
    auto again_folder = ExtensionFolder::open(folder);
    // A second state on the same rules file, while the first keeps what it holds in memory. What
    // the second one finds can only have come from the file and the manifest.
    ExtensionRuleState again("ext", manifest, &*again_folder, file);
    // The saved choice wins over the manifest, which enables "one" and not "two".
    EXPECT_EQ(again.call("getEnabledRulesets", "null").value, R"(["two"])");
    EXPECT_EQ(json::parse(again.call("getDynamicRules", "null").value)[0]["id"], 7);
    EXPECT_EQ(json::parse(again.call("getSessionRules", "null").value).size(), 0u);
    EXPECT_TRUE(again.call("updateDynamicRules", R"({"removeRuleIds":[7]})").changed);
    EXPECT_EQ(json::parse(again.call("getDynamicRules", "null").value).size(), 0u);
    // Removes the saved rules from disk. The first state is not touched by this and is used again
    // below.
    again.erase();
    EXPECT_FALSE(fs::exists(file));

    // The web processes read back what they are given: nothing while WebKit's list does all,
    // every rule once one redirects.
    auto sets = read_rule_sets(web_process_rules({state.web_process_entry()}));
    ASSERT_EQ(sets.size(), 1u);
    // Allow and block rules are carried out by WebKit's list, so the web processes get the
    // extension's entry with no rules in it.
    EXPECT_TRUE(sets[0].rules.empty());
    EXPECT_TRUE(
        state
            .call(
                "updateSessionRules",
                R"({"addRules":[{"id":2,"condition":{"urlFilter":"old."},"action":{"type":"redirect","redirect":{"url":"http://new.com/"}}}]})")
            .changed);
    sets = read_rule_sets(web_process_rules({state.web_process_entry()}));
    ASSERT_EQ(sets.size(), 1u);
    // Once a redirect exists all rules go along, since a redirect must be weighed against the
    // others: session rules 1 and 2, dynamic rule 7 and static "two". Rule 7 is still there
    // because it was removed through the other state.
    EXPECT_EQ(sets[0].rules.size(), 4u);
    // Blocking needs no host access, so this works although dyn.com is not among the extension's
    // hosts.
    EXPECT_EQ(decide(sets, request("http://dyn.com/")).kind, Decision::Kind::Block);
    // Only where the extension has host access (*.a.com).
    EXPECT_EQ(decide(sets, request("http://old.a.com/")).url, "http://new.com/");
    // The session allow matches any address containing "s". The addresses here have none, and one
    // that did could end as Allow instead and spoil these checks.
    EXPECT_EQ(decide(sets, request("http://old.b.com/")).kind, Decision::Kind::None);
    // Text that cannot be parsed gives no rule sets and no exception.
    EXPECT_TRUE(read_rule_sets("{").empty());
}

// WebKit's list acts on all sites at once. An extension whose permission ties it to its hosts may
// therefore add a block only if those hosts are everywhere, while a redirect is checked against
// the hosts per request.
TEST(DnrState, WithHostAccessTheListsActOnlyWithAccessEverywhere) {
    fake::TempDir dir;
    const auto block =
        R"({"addRules":[{"id":1,"condition":{"urlFilter":"x"},"action":{"type":"block"}}]})";
    const auto redirect =
        R"({"addRules":[{"id":2,"condition":{"urlFilter":"y"},"action":{"type":"redirect","redirect":{"url":"http://z/"}}}]})";
    // The null folder means there are no static rulesets to read, which is enough for session
    // rules.
    ExtensionRuleState some(
        "e",
        R"({"permissions":["declarativeNetRequestWithHostAccess"],"host_permissions":["*://a.com/*"]})",
        nullptr, rules_path(dir.path(), "e"));
    EXPECT_NE(some.call("updateSessionRules", block).error.find("cannot keep to those sites"),
              std::string::npos);
    // The same narrow access is no obstacle here, and the refused block before it leaves nothing
    // behind that would make this call fail.
    EXPECT_TRUE(some.call("updateSessionRules", redirect).error.empty());
    ExtensionRuleState all(
        "f",
        R"({"permissions":["declarativeNetRequestWithHostAccess"],"host_permissions":["<all_urls>"]})",
        nullptr, rules_path(dir.path(), "f"));
    EXPECT_TRUE(all.call("updateSessionRules", block).error.empty());
    // The plain permission is not tied to hosts, so a block is accepted even though the manifest
    // lists no host permissions.
    ExtensionRuleState plain("g", R"({"permissions":["declarativeNetRequest"]})", nullptr,
                             rules_path(dir.path(), "g"));
    EXPECT_TRUE(plain.call("updateSessionRules", block).error.empty());
}

// The state can still be built for such an extension. Reading calls answer with an error, and an
// update reports no change.
TEST(DnrState, WithoutThePermissionNothingApplies) {
    fake::TempDir dir;
    ExtensionRuleState state("ext", R"({"permissions":["storage"]})", nullptr,
                             rules_path(dir.path(), "ext"));
    EXPECT_FALSE(state.permitted());
    EXPECT_FALSE(state.call("getDynamicRules", "null").error.empty());
    EXPECT_FALSE(state.call("updateDynamicRules", R"({"addRules":[]})").changed);
}

}  // namespace
}  // namespace veska::extensions::dnr
