// The portable parts of the extension interfaces: storage areas and their file, the requests
// over the bridge, the recent storage changes, and i18n's locales and substitutions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/extension_i18n.hpp"
#include "extensions/runtime/extension_storage.hpp"
#include "extensions/runtime/storage_changes.hpp"
#include "fake/temp_dir.hpp"

namespace veska::extensions {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Creates the parent folders first and replaces a file that is already there. Binary mode keeps
// the bytes on disk equal to the text, with no newline translation on Windows.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// --- storage ----------------------------------------------------------------------------------

TEST(ExtensionStorageTest, CallsInOrderGiveChromiumsResultsAndChanges) {
    fake::TempDir dir;
    const auto file = storage_path(dir.path(), "abc");
    EXPECT_EQ(file, dir.path() / "extension-storage" / "abc.json");
    // The file does not exist yet; that counts as empty storage, not as an error, as the first
    // step shows.
    ExtensionStorage storage(file);
    // One call and its expected result. The value and the changes are compared as JSON, so spacing
    // and key order do not matter; the error is compared as plain text.
    struct Step {
        const char* area;
        const char* operation;
        const char* argument;
        const char* value;    // JSON
        const char* changes;  // JSON; "" for none
        const char* error = "";
    };
    // The steps share one storage and build on each other, so their order matters. "a" is set to
    // 1, set to 1 again without a change, then to 2, which reports the old value 1; its removal
    // reports 2, and a second removal nothing. The bytes in use are the key plus the value's JSON
    // text: 1 for c and 3 for "z" with its quotes make 4.
    const std::vector<Step> steps = {
        {"local", "get", "null", "{}", ""},
        {"local", "set", R"({"a": 1, "b": {"x": [1, 2]}})", "null",
         R"({"a":{"newValue":1},"b":{"newValue":{"x":[1,2]}}})"},
        // The same value again changes nothing.
        {"local", "set", R"({"a": 1, "c": "z"})", "null", R"({"c":{"newValue":"z"}})"},
        {"local", "set", R"({"a": 2})", "null", R"({"a":{"newValue":2,"oldValue":1}})"},
        {"local", "get", R"("a")", R"({"a":2})", ""},
        {"local", "get", R"(["a", "missing"])", R"({"a":2})", ""},
        {"local", "get", R"({"a": 0, "d": "fallback"})", R"({"a":2,"d":"fallback"})", ""},
        {"local", "get", "null", R"({"a":2,"b":{"x":[1,2]},"c":"z"})", ""},
        {"local", "getBytesInUse", R"("c")", "4", ""},  // "c" and "\"z\""
        {"local", "remove", R"(["a", "missing"])", "null", R"({"a":{"oldValue":2}})"},
        {"local", "remove", R"("a")", "null", ""},
        // Areas are apart; sync is kept like local.
        {"sync", "set", R"({"a": true})", "null", R"({"a":{"newValue":true}})"},
        {"session", "set", R"({"s": 1})", "null", R"({"s":{"newValue":1}})"},
        {"sync", "get", "null", R"({"a":true})", ""},
        {"session", "clear", "null", "null", R"({"s":{"oldValue":1}})"},
        {"session", "get", "null", "{}", ""},
        // Wrong calls are errors, and change nothing.
        {"local", "set", R"(["a"])", "null", "", "Invalid items: an object is needed."},
        {"local", "get", "[1]", "null", "", "Invalid keys."},
        {"local", "remove", "null", "null", "", "Invalid keys."},
        {"managed", "get", "null", "null", "", "Unknown storage area."},
        {"local", "drop", "null", "null", "", "Unknown storage operation."},
        {"local", "get", "{broken", "null", "", "Invalid argument."},
    };
    int number = 0;
    for (const auto& step : steps) {
        // The number tells equal calls apart: local.get(null), for one, occurs twice with
        // different results.
        SCOPED_TRACE(std::to_string(++number) + " " + step.area + "." + step.operation + "(" +
                     step.argument + ")");
        const auto result = storage.apply(step.area, step.operation, step.argument);
        EXPECT_EQ(result.error, step.error);
        // The value has to be JSON even when the call failed, where it is null; an empty text
        // would make the parse throw.
        EXPECT_EQ(json::parse(result.value), json::parse(step.value));
        // No change is the empty text and not "{}". It is compared as text because an empty text
        // cannot be parsed.
        if (*step.changes) {
            EXPECT_EQ(json::parse(result.changes), json::parse(step.changes));
        } else {
            EXPECT_EQ(result.changes, "");
        }
    }

    // local and sync come back from the file; session does not.
    ExtensionStorage again(file);
    // "a" was removed from local in the steps above but set in sync, so only sync still has it.
    EXPECT_EQ(json::parse(again.apply("local", "get", "null").value),
              json::parse(R"({"b":{"x":[1,2]},"c":"z"})"));
    EXPECT_EQ(json::parse(again.apply("sync", "get", "null").value), json::parse(R"({"a":true})"));
#ifndef _WIN32
    // Only its owner may read it (Windows has no such bits; the folder's rights apply there).
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif

    // Erasing drops the file and the values held in memory: the same object answers with an empty
    // area afterward.
    again.erase();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(again.apply("local", "get", "null").value, "{}");
}

TEST(ExtensionStorageTest, AnUnreadableOrUnwritableFileIsNoStorage) {
    fake::TempDir dir;
    // Text that is no JSON, JSON that is no object, and an object whose local area is a number.
    // Each gives an empty local area instead of an error.
    for (const auto* text : {"{broken", "[1]", R"({"local": 3, "sync": {"k": 1}})"}) {
        SCOPED_TRACE(text);
        const auto file = dir.path() / "s.json";
        write(file, text);
        ExtensionStorage storage(file);
        EXPECT_EQ(storage.apply("local", "get", "null").value, "{}");
    }
    // The loop leaves its last text in the file. The areas are judged one by one, so the bad local
    // area does not cost the good sync one.
    ExtensionStorage kept(dir.path() / "s.json");
    EXPECT_EQ(json::parse(kept.apply("sync", "get", "null").value), json::parse(R"({"k":1})"));

    // Where no file can be written, the change fails and is not made.
    write(dir.path() / "plain", "x");
    // The parent "plain" is a file, so no folder can be created there. Unlike missing write
    // permission, this also stops a user who may write everywhere.
    ExtensionStorage blocked(dir.path() / "plain" / "s.json");
    const auto result = blocked.apply("local", "set", R"({"a": 1})");
    EXPECT_EQ(result.error, "The storage could not be written.");
    EXPECT_EQ(result.changes, "");
    // The value must not stay in memory after the failed write, or the extension would read
    // something that is lost at the next start.
    EXPECT_EQ(blocked.apply("local", "get", "null").value, "{}");
    // Session storage needs no file.
    EXPECT_EQ(blocked.apply("session", "set", R"({"a": 1})").error, "");
}

TEST(StorageChangesTest, GivesTheChangesAfterTheLastOneSeen) {
    StorageChanges changes;
    // The changes are numbered from 1, so 0 stands for none yet.
    EXPECT_EQ(json::parse(changes.after(-1)), json::parse(R"({"last":0,"changes":[]})"));
    EXPECT_FALSE(changes.newer(0));
    // These two become number 1 and number 2; the checks below count on that.
    changes.add("local", R"({"a":{"newValue":1}})");
    changes.add("sync", R"({"b":{"oldValue":2}})");
    // newer(since) tells whether a change with a higher number exists: the last is 2, so yes for 0
    // and 1 and no for 2. A negative since has no position to compare with and gives no, though 2
    // is greater than -1.
    EXPECT_TRUE(changes.newer(0));
    EXPECT_TRUE(changes.newer(1));
    EXPECT_FALSE(changes.newer(2));
    EXPECT_FALSE(changes.newer(-1));
    EXPECT_EQ(
        json::parse(changes.after(1)),
        json::parse(R"({"last":2,"changes":[{"area":"sync","changes":{"b":{"oldValue":2}}}]})"));
    // A negative since: only the number.
    EXPECT_EQ(json::parse(changes.after(-1))["changes"].size(), 0u);
    // With the two from above, kKept + 12 changes have been added. Only the last kKept are held,
    // so after(0) cannot give the oldest 12 any more.
    for (std::size_t i = 0; i < StorageChanges::kKept + 10; ++i)
        changes.add("local", "{}");
    EXPECT_EQ(json::parse(changes.after(0))["changes"].size(), StorageChanges::kKept);
}

// --- requests over the bridge -------------------------------------------------------------------

TEST(BridgeRequestTest, ReadsTheRequestsAndRefusesEverythingElse) {
    // The kind is compared only for accepted texts, so the refused rows leave it at its default.
    struct Case {
        const char* text;
        bool accepted;
        BridgeRequest::Kind kind = BridgeRequest::Kind::Message;
    };
    // Most rows pair an accepted form with its near misses. A port must be a number above 0, so 0,
    // "1" and a missing port are refused; port 9 passes because only the form is checked, not
    // whether such a port is open. Fields that may be left out, such as since, url or subframe,
    // must still have the right type when they are there.
    const std::vector<Case> cases = {
        {R"({"kind": "message", "message": {"a": [1]}, "url": "http://a.test/", "title": "T"})",
         true},
        {R"({"kind": "message"})", true},
        {R"({"kind": "storage", "area": "local", "operation": "get", "argument": null})", true,
         BridgeRequest::Kind::Storage},
        {R"({"kind": "watch", "since": 3})", true, BridgeRequest::Kind::Watch},
        {R"({"kind": "watch"})", true, BridgeRequest::Kind::Watch},
        {R"({"kind": "watch", "since": "3"})", false},
        {R"({"kind": "connect", "name": "kanal"})", true, BridgeRequest::Kind::Connect},
        {R"({"kind": "connect", "name": 7})", false},
        {R"({"kind": "post", "port": 2, "message": [1]})", true, BridgeRequest::Kind::Post},
        {R"({"kind": "receive", "port": 1})", true, BridgeRequest::Kind::Receive},
        {R"({"kind": "disconnect", "port": 9})", true, BridgeRequest::Kind::Disconnect},
        {R"({"kind": "post", "message": 1})", false},
        {R"({"kind": "receive", "port": 0})", false},
        {R"({"kind": "disconnect", "port": "1"})", false},
        {R"({"kind": "storage", "area": "local"})", false},
        {R"({"kind": "storage", "area": 1, "operation": "get"})", false},
        {R"({"kind": "message", "url": 5})", false},
        {R"({"kind": "message", "subframe": "yes"})", false},
        {R"({"kind": "cookies", "operation": "getAll", "argument": {"name": "a"}})", true,
         BridgeRequest::Kind::Cookies},
        {R"({"kind": "cookies", "argument": {}})", false},
        {R"({"kind": "cookies", "operation": 1})", false},
        {R"({"kind": "tabs"})", false},
        {R"({"kind": "webRequest", "operation": "add", "listener": {"id": 1}})", true,
         BridgeRequest::Kind::WebRequest},
        {R"({"kind": "webRequest", "listener": {"id": 1}})", false},
        {R"({"message": 1})", false},
        {R"("message")", false},
        {"{broken", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto request = parse_bridge_request(c.text);
        // The assertion also guards the comparison below, which reads the request's kind.
        ASSERT_EQ(request.has_value(), c.accepted);
        if (request) {
            EXPECT_EQ(request->kind, c.kind);
        }
    }
    const auto storage = parse_bridge_request(
        R"({"kind": "storage", "area": "sync", "operation": "set", "argument": {"k": "v"}})");
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->area, "sync");
    EXPECT_EQ(storage->operation, "set");
    // The argument is handed on as JSON text, not as a parsed value, the form in which
    // ExtensionStorage::apply takes it.
    EXPECT_EQ(json::parse(storage->argument), json::parse(R"({"k":"v"})"));
}

TEST(BridgeRequestTest, TheBackgroundHearsTheMessageAndWhoSentIt) {
    // The flag decides who counts as the sender: a page in a tab, or the extension itself.
    struct Case {
        const char* text;
        bool from_content_script;
        const char* envelope;
    };
    const std::vector<Case> cases = {
        {R"({"kind": "message", "message": {"q": 1}, "url": "http://a.test:8080/p?x#f",
             "title": "Seite"})",
         true,
         R"({"message": {"q": 1}, "sender": {"id": "ext", "url": "http://a.test:8080/p?x#f",
             "origin": "http://a.test:8080", "frameId": 0,
             "tab": {"url": "http://a.test:8080/p?x#f", "title": "Seite", "incognito": false}}})"},
        // A frame has no number of its own here; a page of another scheme has an opaque origin.
        {R"({"kind": "message", "message": "hi", "url": "data:text/html,x", "subframe": true})",
         true,
         R"({"message": "hi", "sender": {"id": "ext", "url": "data:text/html,x", "origin": "null",
             "tab": {"url": "data:text/html,x", "title": "", "incognito": false}}})"},
        {R"({"kind": "message", "message": null, "url": "ignored"})", false,
         R"({"message": null, "sender": {"id": "ext", "url": "chrome-extension://ext/",
             "origin": "chrome-extension://ext"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto request = parse_bridge_request(c.text);
        ASSERT_TRUE(request);
        // The last argument is the extension's own address. It becomes the sender's url when the
        // flag is false, and the origin is the same without the final slash.
        EXPECT_EQ(json::parse(message_envelope("ext", *request, c.from_content_script,
                                               "chrome-extension://ext/")),
                  json::parse(c.envelope));
    }
    const auto connect =
        parse_bridge_request(R"({"kind": "connect", "name": "k", "url": "https://b.test/x"})");
    ASSERT_TRUE(connect);
    // The caller chooses the port number, here 4, and the envelope carries it beside the name. The
    // sender is built as for a message from a page.
    EXPECT_EQ(json::parse(connect_envelope("ext", *connect, 4)),
              json::parse(R"({"port": 4, "name": "k", "sender": {"id": "ext",
                  "url": "https://b.test/x", "origin": "https://b.test", "frameId": 0,
                  "tab": {"url": "https://b.test/x", "title": "", "incognito": false}}})"));
    // Takes JSON text and sets it in as a value, not as a quoted string. An empty text would leave
    // the answer unreadable, so it becomes null.
    EXPECT_EQ(answer_value(R"({"a":1})"), R"({"value":{"a":1}})");
    EXPECT_EQ(answer_value(""), R"({"value":null})");
    // The error, in contrast, is plain text, so its quotes have to be escaped.
    EXPECT_EQ(json::parse(answer_error("a \"b\"")), json::parse(R"({"error":"a \"b\""})"));
}

// --- i18n -------------------------------------------------------------------------------------

TEST(I18nTest, LocalesRunFromTheUsersLanguageToTheDefault) {
    // The chain holds folder names with an underscore, best first; ui is the language tag with a
    // hyphen.
    struct Case {
        std::vector<std::string> languages;  // as g_get_language_names() gives them
        const char* default_locale;
        std::vector<std::string> chain;
        const char* ui;
    };
    // The encoding and the @ part are cut off, so "de_DE.UTF-8" and "de_DE" fall together and
    // appear once. "pt_BR@euro" gives pt_BR and then the bare pt, and the default is not repeated
    // when the chain already has it. "C" names no language, and "../x" is left out: the names
    // become folders below _locales. With no usable language the tag is en-US, but the chain does
    // not gain an entry from that.
    const std::vector<Case> cases = {
        {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, "en", {"de_DE", "de", "en"}, "de-DE"},
        {{"pt_BR@euro", "C"}, "pt_BR", {"pt_BR", "pt"}, "pt-BR"},
        {{"C"}, "fr", {"fr"}, "en-US"},
        {{"en-GB", "../x"}, "", {"en_GB", "en"}, "en-GB"},
        {{}, "", {}, "en-US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.default_locale);
        EXPECT_EQ(locale_chain(c.languages, c.default_locale), c.chain);
        EXPECT_EQ(ui_language(c.languages), c.ui);
    }
}

TEST(I18nTest, NamedPlaceholdersThenNumberedSubstitutions) {
    // expanded is the text after the named placeholders, result the text after the numbered
    // arguments as well.
    struct Case {
        const char* entry;
        std::vector<std::string> arguments;
        const char* expanded;
        const char* result;
    };
    // Names match without regard to case: $USER$ finds "user" and becomes $1, and the argument
    // then makes it Anna. A number without an argument becomes empty, as $2 does with one
    // argument. In "$a$$b$" the first name takes its closing sign, so the next sign opens b and
    // the result is 12.
    const std::vector<Case> cases = {
        {R"({"message": "Hallo"})", {}, "Hallo", "Hallo"},
        {R"({"message": "Hallo $1, $2!"})", {"Anna"}, "Hallo $1, $2!", "Hallo Anna, !"},
        {R"({"message": "Hallo $USER$ aus $Ort$",
             "placeholders": {"user": {"content": "$1"}, "ORT": {"content": "Bonn"}}})",
         {"Anna"},
         "Hallo $1 aus Bonn",
         "Hallo Anna aus Bonn"},
        // "$$" is one "$"; it never opens a name; unknown names and lone "$" stay.
        {R"({"message": "$$5 für $item$ und $unknown$ $",
             "placeholders": {"item": {"content": "$2"}}})",
         {"a", "Brot"},
         "$$5 für $2 und $unknown$ $",
         "$5 für Brot und $unknown$ $"},
        {R"({"message": "$a$$b$", "placeholders": {"a": {"content": "1"}, "b": {"content": "2"}}})",
         {},
         "12",
         "12"},
        {R"({"message": "x", "placeholders": {"p": {"content": 3}}})", {}, "x", "x"},
        {R"({"description": "no message"})", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The first step must leave "$$5" alone. If it already made "$5" of it, the second step
        // would take that for the fifth argument and put in nothing.
        const auto expanded = expand_placeholders(c.entry);
        EXPECT_EQ(expanded, c.expanded);
        EXPECT_EQ(substitute(expanded, c.arguments), c.result);
    }
}

TEST(I18nTest, TheTableTakesEachMessageFromTheBestLocaleThatHasIt) {
    fake::TempDir dir;
    // "Greeting" here and "greeting" in de are one message: keys are compared and listed in lower
    // case.
    write(dir.path() / "_locales/en/messages.json",
          R"({"Greeting": {"message": "Hello $1"}, "only_en": {"message": "English"},
              "bye": {"message": "Bye"}})");
    write(dir.path() / "_locales/de/messages.json",
          R"({"greeting": {"message": "Hallo $WHO$", "placeholders": {"who": {"content": "$1"}}},
              "bye": {"message": "Tschüss"}})");
    // Only one message is given for de_DE, so the others have to come from locales further down
    // the list.
    write(dir.path() / "_locales/de_DE/messages.json", R"({"BYE": {"message": "Servus"}})");
    // The best locale has an unreadable file. It is passed over, and the table is still built from
    // the rest.
    write(dir.path() / "_locales/fr/messages.json", "{broken");
    auto folder = ExtensionFolder::open(dir.path());
    ASSERT_TRUE(folder);
    const auto table =
        json::parse(messages_table(*folder, {"fr", "de_DE", "de", "en"}, "abcdefghijklmnop"));
    // fr is unreadable and de_DE has no greeting, so de supplies it. $WHO$ is already expanded in
    // the table, while $1 waits for the arguments of a later call.
    EXPECT_EQ(table["greeting"], "Hallo $1");
    // Both de_DE and de have this one, and de_DE comes first in the list.
    EXPECT_EQ(table["bye"], "Servus");
    EXPECT_EQ(table["only_en"], "English");
    EXPECT_EQ(table["@@extension_id"], "abcdefghijklmnop");
    // The locale shown is the first of the list, even though no message could be taken from its
    // file.
    EXPECT_EQ(table["@@ui_locale"], "fr");
    EXPECT_EQ(table["@@bidi_dir"], "ltr");
    EXPECT_EQ(json::parse(messages_table(*folder, {}, "x")).size(), 6u);  // the @@ ones only
}

}  // namespace
}  // namespace veska::extensions
