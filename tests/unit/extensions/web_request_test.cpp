// chrome.webRequest's portable side: registrations and who may block, which listener sees which
// request, the details it is given, blocking answers and how they combine, the deadline rule,
// and the interest table a web process decides by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/runtime/web_request.hpp"
#include "extensions/unpacked/extension_support.hpp"

namespace veska::extensions {
namespace {

using nlohmann::json;

// Sets only the version and the raw JSON, and leaves parsed fields such as permissions at their
// defaults. Whatever a test learns about permissions from such a manifest therefore has to be read
// out of the text.
Manifest manifest_of(int version, const std::string& text) {
    Manifest manifest;
    manifest.manifest_version = version;
    manifest.text = text;
    return manifest;
}

// Host access is a single http host here, narrower than the filters used with it, so a test can
// tell a refusal by host permission from a refusal by filter.
const Manifest kV2Blocking = manifest_of(
    2, R"({"permissions":["webRequest","webRequestBlocking","http://fixture.test/*"]})");
const Manifest kV2 = manifest_of(2, R"({"permissions":["webRequest","<all_urls>"]})");
// Asks for webRequestBlocking as well, so when a blocking listener is refused under V3, a missing
// permission cannot be the reason.
const Manifest kV3 = manifest_of(
    3, R"({"permissions":["webRequest","webRequestBlocking"],"host_permissions":["<all_urls>"]})");

// Builds the registration JSON by pasting. The event is put between quotes, while filter and spec
// go in as they are, so both must already be JSON text and the event must need no escaping. The id
// is fixed at 7, which a later check reads back.
std::string registration(const char* event, const char* filter, const char* spec = "[]") {
    return std::string(R"({"id": 7, "event": ")") + event + R"(", "filter": )" + filter +
           R"(, "extraInfoSpec": )" + spec + "}";
}

// Runs parse_listener over one registration per row, then looks closely at the fields of one
// accepted listener. A row fixes whether a listener comes back and, for a refusal, a piece of the
// error text.
TEST(WebRequestTest, RegistrationsAreCheckedAsTheBrowsersDo) {
    struct Case {
        const char* what;
        const Manifest* manifest;
        std::string registration;
        bool accepted;
        // Accepted rows leave this empty. Searching for an empty string succeeds at position 0, so
        // the error check passes for them whatever the error holds.
        const char* error_part = "";
    };
    const std::vector<Case> cases = {
        {"a plain listener", &kV3, registration("onCompleted", R"({"urls": ["<all_urls>"]})"),
         true},
        {"V2 blocking with the permission", &kV2Blocking,
         registration("onBeforeRequest", R"({"urls": ["*://*/*"], "types": ["image"]})",
                      R"(["blocking"])"),
         true},
        {"V2 blocking without it", &kV2,
         registration("onBeforeRequest", R"({"urls": ["*://*/*"]})", R"(["blocking"])"), false,
         "'webRequestBlocking' permission"},
        {"V3 blocking, never outside policy installs", &kV3,
         registration("onBeforeSendHeaders", R"({"urls": ["*://*/*"]})", R"(["blocking"])"), false,
         "installed by policy"},
        {"blocking where Veska has the response already", &kV2Blocking,
         registration("onHeadersReceived", R"({"urls": ["*://*/*"]})", R"(["blocking"])"), false,
         "cannot wait"},
        {"no urls", &kV3, registration("onCompleted", R"({"types": ["image"]})"), false, "urls"},
        {"empty urls", &kV3, registration("onCompleted", R"({"urls": []})"), false, "urls"},
        {"a bad pattern", &kV3, registration("onCompleted", R"({"urls": ["fixture.test"]})"), false,
         "not a valid URL pattern"},
        {"a bad type", &kV3,
         registration("onCompleted", R"({"urls": ["<all_urls>"], "types": ["picture"]})"), false,
         "resource type"},
        {"an event Veska does not offer", &kV3,
         registration("onAuthRequired", R"({"urls": ["<all_urls>"]})"), false, "Invalid listener"},
        {"not JSON", &kV3, "{", false, "Invalid listener"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = parse_listener(c.registration, *c.manifest);
        EXPECT_EQ(result.listener.has_value(), c.accepted);
        // Compares a fragment only, so the wording around it can change without breaking the row;
        // the full error is printed on failure.
        EXPECT_NE(result.error.find(c.error_part), std::string::npos) << result.error;
    }
    // The filter asks for every address although kV2Blocking grants only fixture.test, and it is
    // still accepted: registration does not measure the filter against host access. That happens
    // per request, in listener_sees.
    const auto headers = parse_listener(
        registration("onBeforeSendHeaders", R"({"urls": ["<all_urls>"], "tabId": 3})",
                     R"(["blocking", "requestHeaders"])"),
        kV2Blocking);
    // Has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(headers.listener);
    EXPECT_EQ(headers.listener->id, 7);
    EXPECT_TRUE(headers.listener->blocking);
    EXPECT_TRUE(headers.listener->request_headers);
    // Each extraInfoSpec word sets its own flag. "responseHeaders" was not in the list, so this
    // one stays off.
    EXPECT_FALSE(headers.listener->response_headers);
    EXPECT_EQ(headers.listener->filter.tab_id, 3);
}

// V2 keeps host patterns among the API names in permissions, V3 keeps them in host_permissions. In
// both cases only the patterns come back: of the three V2 entries, "webRequest" and
// "webRequestBlocking" are dropped.
TEST(WebRequestTest, HostAccessComesFromHostPermissionsAndPatternPermissions) {
    EXPECT_EQ(host_access(kV2Blocking), std::vector<std::string>{"http://fixture.test/*"});
    EXPECT_EQ(host_access(kV3), std::vector<std::string>{"<all_urls>"});
    // Optional permissions are never granted.
    EXPECT_TRUE(
        host_access(
            manifest_of(3,
                        R"({"optional_host_permissions":["<all_urls>"],"permissions":["tabs"]})"))
            .empty());
}

TEST(WebRequestTest, PatternsCoverAddressesBySchemeHostPortAndPath) {
    struct Case {
        const char* pattern;
        const char* address;
        bool covered;
    };
    const std::vector<Case> cases = {
        {"<all_urls>", "https://a.test/x", true},
        {"*://*/*", "http://a.test:8080/x?y", true},
        {"*://*/*", "ftp://a.test/", false},
        {"http://*.example.com/*", "http://example.com/", true},
        {"http://*.example.com/*", "http://a.b.example.com/x", true},
        {"http://*.example.com/*", "http://badexample.com/", false},
        {"http://fixture.test/*", "http://FIXTURE.test/img.png", true},  // hosts in lower case
        {"http://fixture.test/*", "https://fixture.test/img.png", false},
        {"http://fixture.test/img/*", "http://fixture.test/img/a.png", true},
        {"http://fixture.test/img/*", "http://fixture.test/other/a.png", false},
        {"http://fixture.test/*.png", "http://fixture.test/a/b.png", true},
        {"http://fixture.test/*?q=1", "http://fixture.test/a?q=1", true},
        {"http://fixture.test/*?q=1", "http://fixture.test/a?q=2", false},
        {"http://fixture.test:8080/*", "http://fixture.test:8080/", true},
        {"http://fixture.test:8080/*", "http://fixture.test/", false},
        {"http://fixture.test/*", "not a url", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.address);
        const auto pattern = parse_match_pattern(c.pattern);
        // Every pattern in the table is well formed, and in the last row only the address is
        // malformed. A failure here leaves the test before the dereference below, so the remaining
        // rows do not run.
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern_covers(*pattern, c.address), c.covered);
    }
}

// A listener sees a request only when its own filter and the extension's host access both cover
// it. The rows break one condition at a time.
TEST(WebRequestTest, ListenersSeeWhatTheirFilterAndTheHostAccessCover) {
    const auto listener =
        parse_listener(registration("onBeforeRequest",
                                    R"({"urls": ["*://*/*"], "types": ["image", "script"]})"),
                       kV2Blocking)
            .listener;
    ASSERT_TRUE(listener);
    // Host access is turned into patterns once and handed to each listener_sees call separately,
    // since the listener itself holds only its filter.
    const auto hosts = parse_patterns(host_access(kV2Blocking));
    struct Case {
        const char* what;
        const char* url;
        const char* type;
        long long tab;
        bool seen;
    };
    const std::vector<Case> cases = {
        {"an image of a permitted host", "http://fixture.test/a.png", "image", 1, true},
        {"a type the filter leaves out", "http://fixture.test/a.css", "stylesheet", 1, false},
        {"a host without permission", "http://other.test/a.png", "image", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebRequest request;
        request.url = c.url;
        request.type = c.type;
        request.tab_id = c.tab;
        EXPECT_EQ(listener_sees(*listener, hosts, request), c.seen);
    }
    // Works on a copy in which only the tab differs. The rows above ran in tab 1 with no tabId in
    // the filter, where the tab made no difference.
    auto tabbed = *listener;
    tabbed.filter.tab_id = 2;
    WebRequest request;
    request.url = "http://fixture.test/a.png";
    request.type = "image";
    request.tab_id = 1;
    EXPECT_FALSE(listener_sees(tabbed, hosts, request));
    request.tab_id = 2;
    EXPECT_TRUE(listener_sees(tabbed, hosts, request));
}

// One request is filled with everything at once, even a status next to an error. Whatever is
// missing from the details was therefore left out because of the event or the listener's flags,
// not for want of data.
TEST(WebRequestTest, DetailsCarryWhatTheEventKnowsAndTheHeadersAskedFor) {
    WebRequest request;
    request.request_id = "12";
    request.url = "http://fixture.test/a.png";
    request.method = "GET";
    request.type = "image";
    request.tab_id = 4;
    request.time_stamp = 1000.5;
    request.initiator = "http://fixture.test";
    request.request_headers = {{"Accept", "image/*"}};
    request.status_code = 200;
    request.status_line = "HTTP/1.1 200 OK";
    request.response_headers = {{"Content-Type", "image/png"}};
    request.error = "net::ERR_FAILED";
    // Both header flags are on to begin with. The variable is not const because one flag is
    // switched off further down. The same listener is then used for five events, so the event
    // passed to web_request_details decides the fields, not the one it registered for.
    auto listener =
        *parse_listener(registration("onBeforeSendHeaders", R"({"urls": ["<all_urls>"]})",
                                     R"(["requestHeaders", "responseHeaders"])"),
                        kV2)
             .listener;

    // The details come back as JSON text. The parsed value is const, and nlohmann's const
    // operator[] must not be used with a missing key, so absent fields are tested with contains.
    const auto sent =
        json::parse(web_request_details(request, WebRequestEvent::BeforeSendHeaders, listener));
    EXPECT_EQ(sent["requestId"], "12");
    EXPECT_EQ(sent["url"], "http://fixture.test/a.png");
    EXPECT_EQ(sent["method"], "GET");
    EXPECT_EQ(sent["type"], "image");
    EXPECT_EQ(sent["tabId"], 4);
    // The request sets no frame, so these two are the defaults: in the webRequest API, 0 is the
    // main frame and -1 means no parent.
    EXPECT_EQ(sent["frameId"], 0);
    EXPECT_EQ(sent["parentFrameId"], -1);
    EXPECT_EQ(sent["timeStamp"], 1000.5);
    EXPECT_EQ(sent["initiator"], "http://fixture.test");
    EXPECT_EQ(sent["requestHeaders"], json::parse(R"([{"name":"Accept","value":"image/*"}])"));
    EXPECT_FALSE(sent.contains("statusCode")) << "no response before it is sent";
    EXPECT_FALSE(sent.contains("error"));

    const auto done =
        json::parse(web_request_details(request, WebRequestEvent::Completed, listener));
    EXPECT_EQ(done["statusCode"], 200);
    EXPECT_EQ(done["statusLine"], "HTTP/1.1 200 OK");
    EXPECT_EQ(done["responseHeaders"],
              json::parse(R"([{"name":"Content-Type","value":"image/png"}])"));
    // The listener did ask for request headers, but a completed request does not carry them; they
    // go with the event before sending.
    EXPECT_FALSE(done.contains("requestHeaders"));

    // With the flag off the status still goes out and only the headers disappear.
    listener.response_headers = false;
    const auto plain =
        json::parse(web_request_details(request, WebRequestEvent::HeadersReceived, listener));
    EXPECT_EQ(plain["statusCode"], 200);
    EXPECT_FALSE(plain.contains("responseHeaders")) << "only when asked for";

    request.redirect_url = "http://fixture.test/b.png";
    const auto moved =
        json::parse(web_request_details(request, WebRequestEvent::BeforeRedirect, listener));
    EXPECT_EQ(moved["redirectUrl"], "http://fixture.test/b.png");
    EXPECT_EQ(moved["statusCode"], 200);

    const auto failed =
        json::parse(web_request_details(request, WebRequestEvent::ErrorOccurred, listener));
    EXPECT_EQ(failed["error"], "net::ERR_FAILED");
    // The request still holds status 200, but an error event reports the error alone.
    EXPECT_FALSE(failed.contains("statusCode"));
}

// Covers two steps: parse_blocking_answer keeps only what the event allows, and combine folds the
// answers of several listeners into one.
TEST(WebRequestTest, BlockingAnswersKeepToTheirEventAndCombine) {
    struct Case {
        const char* what;
        WebRequestEvent event;
        const char* answer;
        bool cancel;
        const char* redirect;  // "" for none
        bool headers;
    };
    using E = WebRequestEvent;
    // A part that does not fit is dropped without an error, so bad JSON gives the same empty
    // answer as {}. The script address row needs the raw string delimiter j, because alert(1)"
    // contains )" and would end a plain raw string early.
    const std::vector<Case> cases = {
        {"cancel", E::BeforeRequest, R"({"cancel": true})", true, "", false},
        {"cancel false", E::BeforeRequest, R"({"cancel": false})", false, "", false},
        {"a redirect", E::BeforeRequest, R"({"redirectUrl": "http://fixture.test/b.png"})", false,
         "http://fixture.test/b.png", false},
        {"a data redirect", E::BeforeRequest, R"({"redirectUrl": "data:,x"})", false, "data:,x",
         false},
        {"no script address", E::BeforeRequest, R"j({"redirectUrl": "javascript:alert(1)"})j",
         false, "", false},
        {"no file address", E::BeforeRequest, R"({"redirectUrl": "file:///etc/passwd"})", false, "",
         false},
        {"headers only before sending them", E::BeforeRequest,
         R"({"requestHeaders": [{"name": "X", "value": "1"}]})", false, "", false},
        {"headers", E::BeforeSendHeaders, R"({"requestHeaders": [{"name": "X", "value": "1"}]})",
         false, "", true},
        {"a redirect only before the request", E::BeforeSendHeaders,
         R"({"redirectUrl": "http://fixture.test/b.png"})", false, "", false},
        {"nothing from a non-blocking event", E::Completed, R"({"cancel": true})", false, "",
         false},
        {"undefined", E::BeforeRequest, "{}", false, "", false},
        {"not JSON", E::BeforeRequest, "x", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = parse_blocking_answer(c.answer, c.event);
        EXPECT_EQ(answer.cancel, c.cancel);
        EXPECT_EQ(answer.redirect_url.value_or(""), c.redirect);
        EXPECT_EQ(answer.request_headers.has_value(), c.headers);
    }

    // One accumulator is used throughout, and the order of calls matters: the first redirect is
    // kept, a cancel survives a later false, and a later header set replaces the earlier one.
    BlockingAnswer all;
    combine(all, parse_blocking_answer(R"({"redirectUrl": "http://a.test/"})", E::BeforeRequest));
    combine(all, parse_blocking_answer(R"({"redirectUrl": "http://b.test/"})", E::BeforeRequest));
    EXPECT_EQ(all.redirect_url, "http://a.test/") << "the first redirect stays";
    EXPECT_FALSE(all.cancel);
    combine(all, parse_blocking_answer(R"({"cancel": true})", E::BeforeRequest));
    combine(all, parse_blocking_answer(R"({"cancel": false})", E::BeforeRequest));
    EXPECT_TRUE(all.cancel) << "a cancel wins";
    combine(all, parse_blocking_answer(R"({"requestHeaders": [{"name": "A", "value": "1"}]})",
                                       E::BeforeSendHeaders));
    combine(all, parse_blocking_answer(R"({"requestHeaders": [{"name": "B", "value": "2"}]})",
                                       E::BeforeSendHeaders));
    ASSERT_TRUE(all.request_headers);
    // The set is replaced whole, not merged: A is gone, not joined by B. The extra parentheses
    // keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(*all.request_headers, (Headers{{"B", "2"}})) << "the last header set stays";
}

// The rule holds state between requests. One miss drops the wait to 0, so a listener that stays
// silent costs a single deadline however many requests follow, and one late answer restores the
// full wait.
TEST(WebRequestTest, ADeadListenerCostsOneDeadlineAndALateAnswerBringsTheWaitBack) {
    DeadlineRule rule;
    EXPECT_EQ(rule.wait_ms(), DeadlineRule::kDeadlineMs);
    rule.answered_in_time();
    EXPECT_EQ(rule.wait_ms(), DeadlineRule::kDeadlineMs);
    rule.missed();
    EXPECT_EQ(rule.wait_ms(), 0) << "the next requests go on at once";
    // Asking again changes nothing; reading the wait does not reset the rule.
    EXPECT_EQ(rule.wait_ms(), 0);
    rule.answered_late();
    EXPECT_EQ(rule.wait_ms(), DeadlineRule::kDeadlineMs) << "alive again: waited for";
}

TEST(WebRequestTest, TypesFromWebKitsAcceptHeaders) {
    struct Case {
        const char* accept;
        bool document;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", true, "main_frame"},
        {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", false, "sub_frame"},
        {"text/css,*/*;q=0.1", false, "stylesheet"},
        {"image/webp,image/avif,image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5", false, "image"},
        {"*/*", false, "other"},
        {"", false, "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept);
        EXPECT_EQ(guess_resource_type(c.accept, c.document), c.type);
    }
}

// Two listeners go into a table, through its text form and back, and are then looked up by address
// and type. A blocking listener yields Wait, a watching one Tell, and no match None.
TEST(WebRequestTest, TheInterestTableTellsWhatToReportAndWhatToWaitFor) {
    const auto watch =
        parse_listener(registration("onCompleted", R"({"urls": ["*://*/*"]})"), kV2).listener;
    const auto block = parse_listener(registration("onBeforeRequest",
                                                   R"({"urls": ["*://*/*"], "types": ["image"]})",
                                                   R"(["blocking"])"),
                                      kV2Blocking)
                           .listener;
    ASSERT_TRUE(watch && block);
    // Each entry pairs host patterns with a pointer to a listener, so both listeners must be alive
    // during the call. Both filters take any http or https host, so it is the host patterns given
    // here that keep the entries apart.
    const auto text = interest_table(
        {{{"http://watched.test/*"}, &*watch}, {{"http://fixture.test/*"}, &*block}});
    const auto table = parse_interest_table(text);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(interest(table, "http://fixture.test/a.png", "image"), Interest::Wait);
    // The host belongs to the blocking entry, but its filter lists only images, so a stylesheet
    // there is neither reported nor held up.
    EXPECT_EQ(interest(table, "http://fixture.test/a.css", "stylesheet"), Interest::None);
    EXPECT_EQ(interest(table, "http://watched.test/a.css", "stylesheet"), Interest::Tell);
    EXPECT_EQ(interest(table, "http://other.test/a.png", "image"), Interest::None);
    EXPECT_TRUE(parse_interest_table("[]").empty());
    EXPECT_TRUE(parse_interest_table("no").empty());
}

// Fills the parsed fields directly instead of the JSON text, unlike the manifests at the top.
TEST(WebRequestTest, TheExtensionsViewMissesOnlyBlockingInV3) {
    Manifest v2;
    v2.manifest_version = 2;
    v2.permissions = {"webRequest", "webRequestBlocking"};
    v2.script_use.interfaces = {"webRequest"};
    EXPECT_EQ(unsupported_parts(v2), std::vector<std::string>{});
    // Only the version differs from v2, so the one entry reported below comes from V3 alone.
    // webRequest itself is not listed, and the German wording is compared exactly.
    Manifest v3 = v2;
    v3.manifest_version = 3;
    EXPECT_EQ(unsupported_parts(v3), std::vector<std::string>{"blockierendes chrome.webRequest"});
}

}  // namespace
}  // namespace veska::extensions
