// The portable rules of the extensions' tab interfaces: what an extension may read of a tab and
// run in it (Chromium's permission rules), the tab objects and query conditions, and the
// requests of tabs, scripting and registered content scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/runtime/registered_scripts.hpp"
#include "extensions/runtime/tab_access.hpp"
#include "fake/extension_folders.hpp"
#include "fake/temp_dir.hpp"

namespace veska::extensions {
namespace {

using nlohmann::json;

// Writes the text as a manifest into a folder of its own and reads it back through read_manifest.
// A failure is noted with EXPECT and an empty manifest returned, because gtest's ASSERT macros
// cannot be used in a function that returns a value.
Manifest read(const fake::TempDir& dir, const std::string& name, const std::string& text) {
    const auto folder = dir.path() / name;
    fake::make_extension(folder, {{"manifest.json", text}});
    auto manifest = read_manifest(folder);
    EXPECT_TRUE(manifest) << text;
    return manifest ? *manifest : Manifest{};
}

TEST(TabAccessTest, UrlTitleAndScriptsFollowTheTabsAndHostPermissions) {
    fake::TempDir dir;
    // Left open on purpose: each V2 case adds its keys and the closing brace. The additions given
    // to fake::manifest have no such brace.
    const std::string v2 = R"({"manifest_version": 2, "name": "N", "version": "1")";
    // read stands for seeing the tab's url and title, script for running code in it. The two
    // differ in the "tabs" case, which allows only the first.
    struct Case {
        const char* what;
        std::string manifest;
        const char* address;
        bool read, script;
    };
    const std::vector<Case> cases = {
        {"nothing asked", fake::manifest("N"), "https://a.test/", false, false},
        {"tabs reads every tab, runs nowhere", fake::manifest("N", R"(, "permissions": ["tabs"])"),
         "https://a.test/", true, false},
        {"V3 host permission",
         fake::manifest("N", R"(, "host_permissions": ["https://*.a.test/*"])"),
         "https://x.a.test/p?q", true, true},
        {"V3 host permission, another host",
         fake::manifest("N", R"(, "host_permissions": ["https://*.a.test/*"])"), "https://b.test/",
         false, false},
        {"V3 host permission, another scheme",
         fake::manifest("N", R"(, "host_permissions": ["https://a.test/*"])"), "http://a.test/",
         false, false},
        {"V3 patterns among permissions are no host permissions",
         fake::manifest("N", R"(, "permissions": ["https://a.test/*"])"), "https://a.test/", false,
         false},
        {"V3 optional host permissions are not granted",
         fake::manifest("N", R"(, "optional_host_permissions": ["<all_urls>"])"), "https://a.test/",
         false, false},
        {"activeTab is not granted", fake::manifest("N", R"(, "permissions": ["activeTab"])"),
         "https://a.test/", false, false},
        {"all urls", fake::manifest("N", R"(, "host_permissions": ["<all_urls>"])"),
         "http://127.0.0.1:8080/x", true, true},
        {"V2 pattern among permissions", v2 + R"(, "permissions": ["storage", "*://a.test/*"]})",
         "http://a.test/page", true, true},
        {"V2 pattern, another host", v2 + R"(, "permissions": ["*://a.test/*"]})", "http://b.test/",
         false, false},
        {"V2 host_permissions is not a V2 key", v2 + R"(, "host_permissions": ["<all_urls>"]})",
         "http://a.test/", false, false},
        {"a path narrows it", fake::manifest("N", R"(, "host_permissions": ["*://a.test/x/*"])"),
         "http://a.test/y", false, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The running number gives each manifest its own folder, so no case reads files left by
        // another.
        const TabAccess access(read(dir, std::to_string(++number), c.manifest));
        EXPECT_EQ(access.may_read(c.address), c.read);
        EXPECT_EQ(access.may_script(c.address), c.script);
    }
}

TEST(TabAccessTest, TabObjectsShowUrlAndTitleOnlyWhereTheyMayBeRead) {
    fake::TempDir dir;
    const TabAccess hosts(
        read(dir, "h", fake::manifest("N", R"(, "host_permissions": ["https://a.test/*"])")));
    // The facts are id, index, active, loading, address and title, in this order. The false in
    // fourth place is what makes the status "complete".
    const webview::TabFacts tab{7, 2, true, false, "https://a.test/p", "Titel"};
    const auto object = tab_object(tab, hosts);
    EXPECT_EQ(object["id"], 7);
    EXPECT_EQ(object["index"], 2);
    EXPECT_EQ(object["windowId"], kWindowId);
    EXPECT_EQ(object["active"], true);
    EXPECT_EQ(object["status"], "complete");
    EXPECT_EQ(object["url"], "https://a.test/p");
    EXPECT_EQ(object["title"], "Titel");
    // b.test is outside the host permission, and this tab is still loading.
    const webview::TabFacts other{8, 3, false, true, "https://b.test/", "Geheim"};
    const auto hidden = tab_object(other, hosts);
    EXPECT_EQ(hidden["status"], "loading");
    EXPECT_EQ(hidden["active"], false);
    // The keys are left out altogether, not set to null or an empty text. Id, index and status
    // stay visible without any permission.
    EXPECT_FALSE(hidden.contains("url"));
    EXPECT_FALSE(hidden.contains("title"));
}

TEST(TabAccessTest, QueryConditionsAsChromiumReadsThem) {
    fake::TempDir dir;
    const TabAccess hosts(
        read(dir, "h", fake::manifest("N", R"(, "host_permissions": ["https://a.test/*"])")));
    // The two tabs differ in each fact: a is active, loaded and readable, while b is inactive,
    // loading and, being on another host, not readable.
    const webview::TabFacts a{1, 0, true, false, "https://a.test/x", "Alpha Seite"};
    const webview::TabFacts b{2, 1, false, true, "https://b.test/", "Beta"};
    struct Case {
        const char* conditions;
        bool a, b;
    };
    // All conditions of one query have to hold, but one fitting pattern in a url list is enough.
    // Window -2 is the current window, and both tabs are in window 1, so both ids match and 5 does
    // not. No tab is pinned or audible, so asking for false fits both. A condition that is null
    // counts as not given, and a malformed pattern matches nothing instead of being an error.
    const Case cases[] = {
        {"{}", true, true},
        {"null", true, true},
        {R"({"active": true, "currentWindow": true})", true, false},
        {R"({"active": false})", false, true},
        {R"({"lastFocusedWindow": true, "windowId": 1})", true, true},
        {R"({"windowId": -2})", true, true},
        {R"({"windowId": 5})", false, false},
        {R"({"currentWindow": false})", false, false},
        {R"({"index": 1})", false, true},
        {R"({"status": "loading"})", false, true},
        {R"({"status": "complete"})", true, false},
        {R"({"pinned": true})", false, false},
        {R"({"pinned": false, "audible": false})", true, true},
        {R"({"url": "https://a.test/*"})", true, false},
        {R"({"url": ["https://nowhere.test/*", "*://*/*"]})", true, false},  // b unreadable
        {R"({"url": "not a pattern"})", false, false},
        {R"({"title": "Alpha*"})", true, false},
        {R"({"title": "Beta"})", false, false},  // unreadable
        {R"({"active": null})", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conditions);
        const auto conditions = json::parse(c.conditions);
        EXPECT_EQ(query_matches(conditions, a, hosts), c.a);
        // b fails the url and title conditions even where its address or title would fit.
        // Otherwise an extension could find out by trying what it may not read.
        EXPECT_EQ(query_matches(conditions, b, hosts), c.b);
    }
}

TEST(TabAccessTest, TabRequestsAndTokens) {
    struct Case {
        const char* text;
        bool valid;
        const char* call;
        const char* token;
    };
    // The kind has to be "tab" and the call a text. The token may be missing, which reads as an
    // empty one.
    const Case cases[] = {
        {R"({"kind": "tab", "call": "tabs.query", "argument": [{}]})", true, "tabs.query", ""},
        {R"({"kind": "tab", "call": "tabs.get", "token": "ab12"})", true, "tabs.get", "ab12"},
        {R"({"kind": "tab"})", false, "", ""},
        {R"({"kind": "tab", "call": 3})", false, "", ""},
        {R"({"kind": "message", "call": "tabs.query"})", false, "", ""},
        {R"(["tab"])", false, "", ""},
        {"not json", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto request = parse_tab_request(c.text);
        // Ends the test on a mismatch, as the lines below read the request's fields.
        ASSERT_EQ(request.has_value(), c.valid);
        if (request) {
            EXPECT_EQ(request->call, c.call);
            EXPECT_EQ(request->token, c.token);
        }
    }
    // The token can be read from a request of another kind too. A token that is no text, or a
    // request that is no object, gives the empty token and no error.
    EXPECT_EQ(request_token(R"({"kind": "message", "token": "t1"})"), "t1");
    EXPECT_EQ(request_token(R"({"kind": "message", "token": 5})"), "");
    EXPECT_EQ(request_token("[]"), "");
}

TEST(TabAccessTest, ScriptingDetailsAndTheirV2Form) {
    // has_tab is kept apart from the number because tab is 0 when none was named. In V2 that means
    // the active tab, so 0 alone would not tell.
    struct Case {
        const char* what;
        const char* details;
        bool css;
        bool v2;
        bool valid;
        std::uint32_t tab;
        bool has_tab;
        std::vector<std::string> files;
        const char* code;
        std::vector<long long> frames = {};
    };
    // func arrives as source text and is wrapped into a call: "(a) => a" with the arguments 1 and
    // "x" becomes ((a) => a).apply(null, [1,"x"]). Exactly one source is allowed: func or files,
    // css or files, and in V2 code or file. The V2 form is a list with the details last and an
    // optional tab id before them, where null is the same as leaving it out. Its single frameId
    // becomes a list of one, so [3, {"code": "1", "frameId": 2}] gives tab 3 and frames {2}.
    const std::vector<Case> cases = {
        {"func with args",
         R"({"target": {"tabId": 4}, "func": "(a) => a", "args": [1, "x"]})",
         false,
         false,
         true,
         4,
         true,
         {},
         R"(((a) => a).apply(null, [1,"x"]))"},
        {"func without args",
         R"({"target": {"tabId": 4}, "func": "() => 1"})",
         false,
         false,
         true,
         4,
         true,
         {},
         "(() => 1).apply(null, [])"},
        {"files",
         R"({"target": {"tabId": 9}, "files": ["a.js", "/b.js"]})",
         false,
         false,
         true,
         9,
         true,
         {"a.js", "/b.js"},
         ""},
        {"named frames",
         R"({"target": {"tabId": 4, "frameIds": [0, 7]}, "func": "() => 1"})",
         false,
         false,
         true,
         4,
         true,
         {},
         "(() => 1).apply(null, [])",
         {0, 7}},
        {"frames that are no numbers",
         R"({"target": {"tabId": 4, "frameIds": ["0"]}, "func": "() => 1"})",
         false,
         false,
         false,
         0,
         false,
         {},
         ""},
        {"V2 in a frame",
         R"([3, {"code": "1", "frameId": 2}])",
         false,
         true,
         true,
         3,
         true,
         {},
         "1",
         {2}},
        {"no target", R"({"func": "() => 1"})", false, false, false, 0, false, {}, ""},
        {"a tab id that is no number",
         R"({"target": {"tabId": "4"}, "func": "() => 1"})",
         false,
         false,
         false,
         0,
         false,
         {},
         ""},
        {"both func and files",
         R"({"target": {"tabId": 1}, "files": ["a.js"], "func": "f"})",
         false,
         false,
         false,
         0,
         false,
         {},
         ""},
        {"neither", R"({"target": {"tabId": 1}})", false, false, false, 0, false, {}, ""},
        {"args not a list",
         R"({"target": {"tabId": 1}, "func": "f", "args": 3})",
         false,
         false,
         false,
         0,
         false,
         {},
         ""},
        {"css text",
         R"({"target": {"tabId": 2}, "css": "a{}"})",
         true,
         false,
         true,
         2,
         true,
         {},
         "a{}"},
        {"css and files",
         R"({"target": {"tabId": 2}, "css": "a{}", "files": ["s.css"]})",
         true,
         false,
         false,
         0,
         false,
         {},
         ""},
        {"V2 code in a tab", R"([3, {"code": "1 + 1"}])", false, true, true, 3, true, {}, "1 + 1"},
        {"V2 file in the active tab",
         R"([{"file": "x.js"}])",
         false,
         true,
         true,
         0,
         false,
         {"x.js"},
         ""},
        {"V2 null tab", R"([null, {"code": "1"}])", false, true, true, 0, false, {}, "1"},
        {"V2 both code and file",
         R"([{"code": "1", "file": "x.js"}])",
         false,
         true,
         false,
         0,
         false,
         {},
         ""},
        {"V2 neither", R"([{}])", false, true, false, 0, false, {}, ""},
        {"V2 css", R"([5, {"code": "p{}"}])", true, true, true, 5, true, {}, "p{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto details = json::parse(c.details);
        // The css flag comes from the caller, since V2 details name their text "code" for scripts
        // and styles alike.
        const auto injection =
            c.v2 ? parse_v2_injection(details, c.css) : parse_scripting(details, c.css);
        ASSERT_EQ(injection.has_value(), c.valid);
        // A refused call has nothing further to compare; the refusal itself was checked above.
        if (!injection)
            continue;
        EXPECT_EQ(injection->tab, c.tab);
        EXPECT_EQ(injection->has_tab, c.has_tab);
        EXPECT_EQ(injection->files, c.files);
        EXPECT_EQ(injection->code, c.code);
        EXPECT_EQ(injection->css, c.css);
        EXPECT_EQ(injection->frame_ids, c.frames);
        // None of the cases names a world, so each must end up in the extension's own.
        EXPECT_FALSE(injection->main_world);
    }
}

TEST(TabAccessTest, ScriptsGoIntoTheExtensionsWorldOrThePagesAsAsked) {
    // Passes false for css, since the world is tested here for scripts only.
    const auto parse = [](const char* details) {
        return parse_scripting(json::parse(details), false);
    };
    // Leaving the world out and naming ISOLATED mean the same.
    EXPECT_FALSE(parse(R"({"target": {"tabId": 1}, "func": "f"})")->main_world);
    EXPECT_FALSE(
        parse(R"({"target": {"tabId": 1}, "func": "f", "world": "ISOLATED"})")->main_world);
    EXPECT_TRUE(parse(R"({"target": {"tabId": 1}, "func": "f", "world": "MAIN"})")->main_world);
    // This looks at the parsed result itself, not at main_world: a world other than the two known
    // ones refuses the whole call instead of falling back to one of them.
    EXPECT_FALSE(parse(R"({"target": {"tabId": 1}, "func": "f", "world": "USER_SCRIPT"})"));
}

TEST(TabAccessTest, RefusalsInChromiumsWordsAndTheSendersTab) {
    EXPECT_EQ(no_tab_error(12), "No tab with id: 12.");
    // The frame comes first and the tab second, in the arguments as in the text. This message has
    // no full stop at its end, unlike the one for a missing tab.
    EXPECT_EQ(no_frame_error(3, 12), "No frame with id 3 in tab with id 12");
    EXPECT_EQ(no_access_error("https://b.test/"),
              "Cannot access contents of url \"https://b.test/\". Extension manifest must request "
              "permission to access this host.");
    // The url and title given here are empty, so the check below shows that those already in the
    // envelope are kept and only the tab's other facts are added.
    const auto envelope = json::parse(with_sender_tab(
        R"({"message": 1, "sender": {"id": "x", "tab": {"url": "https://a.test/", "title": "T"}}})",
        webview::TabFacts{5, 1, true, false, "", ""}));
    EXPECT_EQ(envelope["sender"]["tab"],
              json::parse(R"({"url": "https://a.test/", "title": "T", "id": 5, "index": 1,
                              "windowId": 1, "active": true, "status": "complete"})"));
    EXPECT_EQ(envelope["message"], 1);
    // Text that cannot be parsed comes back unchanged, so the caller gets its envelope back in any
    // case.
    EXPECT_EQ(with_sender_tab("not json", {}), "not json");
}

TEST(RegisteredScriptsTest, DescriptionsAndChromiumsErrors) {
    // ids lists the scripts expected to come out of the parse, in their order.
    struct Case {
        const char* what;
        const char* list;
        std::vector<std::string> ids;  // registered
        const char* error;
    };
    // The list is taken as a whole or not at all. In the case with "x" twice the first description
    // is fine, yet no script comes out, because the second repeats its id. An id counts as taken
    // both when it was registered before and when it occurs earlier in the same list.
    const std::vector<Case> cases = {
        {"two scripts",
         R"([{"id": "a", "matches": ["*://a.test/*"], "js": ["/a.js"], "runAt": "document_start"},
             {"id": "b", "matches": ["<all_urls>"], "css": ["b.css"], "allFrames": true}])",
         {"a", "b"},
         ""},
        {"a taken id",
         R"([{"id": "old", "matches": ["<all_urls>"], "js": ["a.js"]}])",
         {},
         "Duplicate script ID 'old'"},
        {"the same id twice in one call",
         R"([{"id": "x", "matches": ["<all_urls>"], "js": ["a.js"]},
             {"id": "x", "matches": ["<all_urls>"], "js": ["a.js"]}])",
         {},
         "Duplicate script ID 'x'"},
        {"a reserved id",
         R"([{"id": "_x", "matches": ["<all_urls>"], "js": ["a.js"]}])",
         {},
         "Script's ID '_x' must not start with '_'"},
        {"no matches",
         R"([{"id": "m", "js": ["a.js"]}])",
         {},
         "Script with ID 'm' must specify at least one match pattern"},
        {"no files",
         R"([{"id": "f", "matches": ["<all_urls>"]}])",
         {},
         "Script with ID 'f' must specify at least one js or css file"},
        {"a bad pattern",
         R"([{"id": "p", "matches": ["nope"], "js": ["a.js"]}])",
         {},
         "Invalid match pattern."},
        {"a bad runAt",
         R"([{"id": "r", "matches": ["<all_urls>"], "js": ["a.js"], "runAt": "x"}])",
         {},
         "Invalid runAt."},
        {"not a list", R"({"id": "a"})", {}, "Invalid scripts."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // "old" plays the script registered earlier; only the case with the taken id uses that
        // name.
        const auto parsed = parse_registered_scripts(json::parse(c.list), {"old"});
        EXPECT_EQ(parsed.error, c.error);
        std::vector<std::string> ids;
        for (const auto& script : parsed.scripts)
            ids.push_back(script.id);
        EXPECT_EQ(ids, c.ids);
    }
    const auto parsed = parse_registered_scripts(
        json::parse(R"([{"id": "a", "matches": ["*://a.test/*"], "js": ["/a.js"],
                          "runAt": "document_end"}])"),
        {});
    ASSERT_EQ(parsed.scripts.size(), 1u);
    const auto& script = parsed.scripts[0];
    // The slash at the start is dropped, so the path is relative to the extension's folder.
    // parse_scripting, in contrast, hands "/b.js" on as written.
    EXPECT_EQ(script.js, std::vector<std::string>{"a.js"});
    EXPECT_EQ(script.run_at, ContentScript::RunAt::DocumentEnd);
    EXPECT_FALSE(script.all_frames);
    // The description is not just the caller's object: values left out are filled in, here the
    // default of keeping the script across sessions.
    EXPECT_EQ(script.description["persistAcrossSessions"], true);
    EXPECT_TRUE(script.persist);
    EXPECT_EQ(script.description["matches"], json::parse(R"(["*://a.test/*"])"));
}

TEST(RegisteredScriptsTest, KeptScriptsComeBackAndNoneLeaveNoFile) {
    fake::TempDir dir;
    const auto file = registered_scripts_path(dir.path(), "abc");
    EXPECT_EQ(file, dir.path() / "extension-scripts" / "abc.json");
    // No file yet reads as an empty list, so the caller needs no special case for the first start.
    EXPECT_EQ(load_registered_scripts(file), json::array());
    // The second script opts out of being kept. It is parsed like the first, and only its persist
    // flag differs.
    const auto list = json::parse(
        R"([{"id": "a", "matches": ["<all_urls>"], "js": ["a.js"]},
            {"id": "b", "matches": ["<all_urls>"], "js": ["b.js"], "persistAcrossSessions": false}])");
    const auto parsed = parse_registered_scripts(list, {});
    ASSERT_EQ(parsed.scripts.size(), 2u);
    EXPECT_FALSE(parsed.scripts[1].persist);
    // Saving writes the descriptions it is given and is handed only the first here, so picking out
    // the scripts with persist set is the caller's part.
    ASSERT_TRUE(save_registered_scripts(file, {parsed.scripts[0].description}));
    const auto kept = load_registered_scripts(file);
    ASSERT_EQ(kept.size(), 1u);
    // What was kept reads as it was registered.
    const auto again = parse_registered_scripts(kept, {});
    ASSERT_EQ(again.scripts.size(), 1u);
    // The filled-in description must survive the file and a second parse unchanged, or a script
    // would change its settings at each start.
    EXPECT_EQ(again.scripts[0].description, parsed.scripts[0].description);
    // Saving an empty list removes the file instead of writing an empty array.
    ASSERT_TRUE(save_registered_scripts(file, {}));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Unreadable content counts as no scripts, just like a missing file, and not as an error.
    fake::write(file, "not json");
    EXPECT_EQ(load_registered_scripts(file), json::array());
}

}  // namespace
}  // namespace veska::extensions
