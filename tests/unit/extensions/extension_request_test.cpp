/*
 * Drives handle_extension_request with a faked view, profile, folder picker and event sink. A
 * request can fail at once with an error status, post a notice before it returns, or queue a
 * completion that posts later; the tests tell these apart by reading the sink before and after the
 * queued completions run. The fakes write their calls as text lines into one shared recorder, so a
 * test can also check by prefix which calls were made and which were not.
 */
#include "extensions/extension_request.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fake/fake_platform.hpp"
#include "fake/symlinks.hpp"
#include "fake/temp_dir.hpp"
#include "files/utf8_path.hpp"

namespace veska::extensions {
namespace {

using Texts = std::vector<std::string>;
namespace fs = std::filesystem;
using files::utf8_of;  // the picker answers in UTF-8

// The recorder's line for the picker ends with this title, and the install test compares the whole
// line, umlauts included.
constexpr const char* kTitle = "Vertrauenswürdige Erweiterung mit manifest.json auswählen";

class ExtensionRequest : public ::testing::Test {
  protected:
    // The recorder is cleared last, so that calls logged while the view is created do not show up
    // in calls().
    ExtensionRequest() {
        webview::ViewOptions options;
        options.context = views.create_context("Web", webview::ContextKind::Tabs);
        options.extensions = true;
        view = std::move(views.create(options, {})).value();
        recorder->clear();
    }

    // Gives back only the immediate status; a test reads the answers with posted() or complete().
    Status request(std::string_view word, std::string rest = {}) {
        // A proxy that dies with the call: completions must hold their own copy.
        const platform::EventProxy proxy(sink);
        return handle_extension_request(*view, word, std::move(rest), proxy, desktop);
    }

    // Everything posted so far, then taken away.
    Texts posted() {
        // The events are copied out before the clear, so each call returns only what was posted
        // since the last one.
        Texts out(sink->posted.begin(), sink->posted.end());
        sink->posted.clear();
        return out;
    }

    // Runs the component's queued completions, then reports what they posted.
    Texts complete() {
        // Events posted at once and not yet taken are returned as well, so an empty result also
        // means that nothing was posted before the completions ran.
        views.completions->run_pending();
        return posted();
    }

    // A reference to the factory's own profile: a flag set through it after the view exists still
    // affects the next request.
    fake::FakeProfile& profile() { return *views.profile; }
    // The order of the add calls is the order of the list, so extensions[1] is the second one
    // added.
    void add(std::string id, std::string name) {
        fake::FakeExtensionData data;
        data.id = std::move(id);
        data.name = std::move(name);
        profile().extensions.push_back(std::move(data));
    }
    fs::path folder_with_manifest() {
        const auto folder = dir.path() / "ext";
        fs::create_directories(folder);
        // An empty object is enough: the request asks for the file, not for particular fields in
        // it.
        std::ofstream(folder / "manifest.json") << "{}";
        return folder;
    }
    Texts calls(std::string_view prefix) const { return recorder->starting_with(prefix); }

    fake::TempDir dir;
    // Members are built in this order and destroyed in reverse. The recorder has to come before
    // the fakes built with it, and the view last, so that it goes before the factory that made it.
    std::shared_ptr<fake::Recorder> recorder = std::make_shared<fake::Recorder>();
    fake::FakeWebViewFactory views{recorder};
    fake::FakeDesktop desktop{recorder};
    std::shared_ptr<fake::FakeEventSink> sink = std::make_shared<fake::FakeEventSink>();
    std::unique_ptr<webview::WebView> view;
};

// --- the profile cannot be reached, or a call fails at once ----------------------------------

TEST_F(ExtensionRequest, UnreachableProfileIsAnErrorForEveryWord) {
    for (const char* word : {"ext", "removeext", "install"}) {
        SCOPED_TRACE(word);
        // The view's profile call fails.
        fake::FakeWebViewFactory failing(recorder);
        failing.failing_operations.insert("profile");
        webview::ViewOptions options;
        auto broken = std::move(failing.create(options, {})).value();
        EXPECT_FALSE(
            handle_extension_request(*broken, word, {}, platform::EventProxy(sink), desktop));
        // The view has a profile call but no profile object behind it.
        failing.profile = nullptr;
        // The failure from above is lifted, so that the null profile is the only cause left.
        failing.failing_operations.clear();
        auto empty = std::move(failing.create(options, {})).value();
        EXPECT_FALSE(
            handle_extension_request(*empty, word, {}, platform::EventProxy(sink), desktop));
        // A completion queued in spite of the error would run here and could post.
        failing.completions->run_pending();
        EXPECT_TRUE(posted().empty());
        // For install this also means that the picker is not shown when the profile is out of
        // reach.
        EXPECT_TRUE(calls("desktop").empty());
        EXPECT_TRUE(calls("profile ").empty());
    }
}

TEST_F(ExtensionRequest, ListingCallFailureIsAnError) {
    // The listing call itself fails, before there is a completion to wait for. Removal starts with
    // the same listing, so it returns the error too.
    profile().fail_list_call = true;
    EXPECT_FALSE(request("ext"));
    EXPECT_FALSE(request("removeext", "abc"));
    EXPECT_TRUE(complete().empty());
}

TEST_F(ExtensionRequest, AddingCallFailureIsAnError) {
    // A valid folder is needed, or the request would end at the manifest check and not reach the
    // failing call.
    desktop.folder = utf8_of(folder_with_manifest());
    profile().fail_add_call = true;
    EXPECT_FALSE(request("install"));
    EXPECT_TRUE(complete().empty());
}

// --- installation -----------------------------------------------------------------------------

TEST_F(ExtensionRequest, InstallShowsThePickerAndAddsTheChosenFolder) {
    const auto folder = utf8_of(folder_with_manifest());
    desktop.folder = folder;
    EXPECT_TRUE(request("install"));
    EXPECT_EQ(calls("desktop"), Texts{std::string("desktop pick_folder ") + kTitle});
    EXPECT_EQ(calls("profile add"), Texts{"profile add_browser_extension " + folder});
    EXPECT_TRUE(posted().empty()) << "the adding answers only when it completes";
    // A finished adding posts the bare word "ext"; the list itself has to be asked for with a
    // request of its own.
    EXPECT_EQ(complete(), Texts{"ext"});
}

TEST_F(ExtensionRequest, AddingWithoutAnExtensionIsReported) {
    desktop.folder = utf8_of(folder_with_manifest());
    // The adding completes but hands over no extension. The request's status stays good, and the
    // failure is told by a notice.
    profile().add_returns_nothing = true;
    EXPECT_TRUE(request("install"));
    EXPECT_EQ(complete(), Texts{"notice 0 Installation fehlgeschlagen"});
}

TEST_F(ExtensionRequest, CancelledPickerAnswersNothing) {
    // No value and, further down, an empty path both count as cancelled: neither is an error, and
    // neither brings the notice about a missing manifest.
    desktop.folder.reset();
    EXPECT_TRUE(request("install"));
    desktop.folder = "";
    EXPECT_TRUE(request("install"));
    EXPECT_TRUE(complete().empty());
    EXPECT_TRUE(calls("profile ").empty());
}

TEST_F(ExtensionRequest, FolderWithoutManifestFileIsRefused) {
    const auto missing = dir.path() / "missing";
    const auto as_directory = dir.path() / "dir";
    fs::create_directories(missing);
    fs::create_directories(as_directory / "manifest.json");
    // A folder without the file, one where manifest.json is itself a directory, and one that does
    // not exist all get the same notice. It is posted within the call, and the status stays good.
    for (const auto& folder : {missing, as_directory, dir.path() / "gone"}) {
        SCOPED_TRACE(utf8_of(folder));
        desktop.folder = utf8_of(folder);
        EXPECT_TRUE(request("install"));
        EXPECT_EQ(posted(), Texts{"notice 0 manifest.json fehlt"});
    }
    EXPECT_TRUE(complete().empty());
    EXPECT_TRUE(calls("profile ").empty());
}

TEST_F(ExtensionRequest, ADanglingLinkIsNoManifestFile) {
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    const auto dangling = dir.path() / "dangling";
    fs::create_directories(dangling);
    // The folder does have an entry named manifest.json, so the check must follow the link to its
    // target instead of looking for the name.
    fs::create_symlink(dir.path() / "nowhere.json", dangling / "manifest.json");
    desktop.folder = utf8_of(dangling);
    EXPECT_TRUE(request("install"));
    EXPECT_EQ(posted(), Texts{"notice 0 manifest.json fehlt"});
    EXPECT_TRUE(complete().empty());
    EXPECT_TRUE(calls("profile ").empty());
}

// The folder's name reaches the profile as the picker gave it, in UTF-8.
TEST_F(ExtensionRequest, AFolderWithANonAsciiNameIsInstalled) {
    const auto folder = dir.path() / u8"Erweiterung für Jürgen";
    fs::create_directories(folder);
    std::ofstream(folder / "manifest.json")
        << R"({"manifest_version": 3, "name": "Ü", "version": "1"})";
    desktop.folder = utf8_of(folder);
    EXPECT_TRUE(request("install"));
    EXPECT_EQ(calls("profile add"), Texts{"profile add_browser_extension " + utf8_of(folder)});
}

TEST_F(ExtensionRequest, ManifestReachedThroughALinkIsAccepted) {
    if (!fake::symlinks_work(dir.path()))
        GTEST_SKIP() << fake::kNoSymlinks;
    const auto real = folder_with_manifest();
    const auto linked = dir.path() / "linked";
    fs::create_directories(linked);
    fs::create_symlink(real / "manifest.json", linked / "manifest.json");
    desktop.folder = utf8_of(linked);
    EXPECT_TRUE(request("install"));
    // The profile gets the folder that was picked, not the one the link points into.
    EXPECT_EQ(calls("profile add"), Texts{"profile add_browser_extension " + utf8_of(linked)});
}

TEST_F(ExtensionRequest, OnlyTheExactWordInstalls) {
    // A valid folder is ready, so a word wrongly taken for install would show as a picker call.
    desktop.folder = utf8_of(folder_with_manifest());
    for (const char* word : {"Install", "install ", "installs", ""}) {
        EXPECT_TRUE(request(word));
    }
    EXPECT_TRUE(calls("desktop").empty());
    // Each of the four words was handled as a listing, with one "profile get" call apiece.
    EXPECT_EQ(calls("profile get").size(), 4u);
}

// --- listing ----------------------------------------------------------------------------------

TEST_F(ExtensionRequest, ListingAnswersLaterInTheProfilesOrder) {
    // The order of adding is alphabetical neither by id nor by name, so sorting by either would
    // change the answer.
    add("zzz", "Zweite");
    add("aaa", "Erste");
    add("mmm", "Dritte");
    EXPECT_TRUE(request("ext"));
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(complete(), Texts{R"(items 0 [["Zweite","zzz"],["Erste","aaa"],["Dritte","mmm"]])"});
}

TEST_F(ExtensionRequest, NoExtensionsOrNoListGiveTheEmptyArray) {
    EXPECT_TRUE(request("ext"));
    EXPECT_EQ(complete(), Texts{"items 0 []"});
    add("a", "A");
    // The listing completes without handing over a list. That is answered like an empty one,
    // although "A" is in the profile.
    profile().no_list = true;
    EXPECT_TRUE(request("ext"));
    EXPECT_EQ(complete(), Texts{"items 0 []"});
}

TEST_F(ExtensionRequest, ReadErrorsEndTheListingSilently) {
    struct Case {
        const char* what;
        std::function<void(fake::FakeProfile&)> fail;
    };
    // Apart from the count, each failure hits index 1, the second of two extensions. The first is
    // readable, so a partial list with only "A" would show up as a wrong answer.
    const std::vector<Case> cases = {
        {"count", [](fake::FakeProfile& p) { p.fail_count = true; }},
        {"extension", [](fake::FakeProfile& p) { p.fail_at = 1; }},
        {"id", [](fake::FakeProfile& p) { p.extensions[1].fail_id = true; }},
        {"name", [](fake::FakeProfile& p) { p.extensions[1].fail_name = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh profile drops the flags of the case before. It is built on the same completion
        // queue, which complete() runs.
        profile() = fake::FakeProfile(recorder, views.completions);
        add("a", "A");
        add("b", "B");
        c.fail(profile());
        EXPECT_TRUE(request("ext"));
        EXPECT_EQ(complete(), Texts{});
    }
}

TEST_F(ExtensionRequest, NamesAreEscapedAsPageCallsAre) {
    add("q", "Say \"hi\" \\ back/slash");
    add("u", "Übersicht ✓ 😀");
    add("c", std::string("tab\there\nline\r\b\f\x01\x1f") + '\0' + "end\x7f");
    add("s", "line\u2028para\u2029");
    // 0xff cannot occur in UTF-8 and 0xc3 lacks its second byte, so each becomes one U+FFFD, the
    // bytes EF BF BD.
    add("bad", "broken \xff\xc3 end");
    EXPECT_TRUE(request("ext"));
    const auto answer = complete();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0],
              "items 0 [[\"Say \\\"hi\\\" \\\\ back/slash\",\"q\"],"
              "[\"Übersicht ✓ 😀\",\"u\"],"
              "[\"tab\\there\\nline\\r\\b\\f\\u0001\\u001f\\u0000end\x7f\",\"c\"],"
              "[\"line\u2028para\u2029\",\"s\"],"
              "[\"broken \xEF\xBF\xBD\xEF\xBF\xBD end\",\"bad\"]]");
}

TEST_F(ExtensionRequest, WhatAnExtensionMissesIsAThirdTextOnlyWhenThereIsSome) {
    add("full", "Ganz");
    add("part", "Halb");
    profile().extensions[1].unsupported = "Toolbar-Schaltfläche wird \"nicht\" unterstützt";
    add("hint", "Ohne Zeile");
    profile().extensions[2].unsupported = "unlesbar";
    // The text is set but reading it fails: the entry falls back to two texts and the listing goes
    // on, unlike a failed id or name, which ends it.
    profile().extensions[2].fail_unsupported = true;
    EXPECT_TRUE(request("ext"));
    EXPECT_EQ(complete(),
              Texts{R"(items 0 [["Ganz","full"],)"
                    R"(["Halb","part","Toolbar-Schaltfläche wird \"nicht\" unterstützt"],)"
                    R"(["Ohne Zeile","hint"]])"});
}

// --- removal ----------------------------------------------------------------------------------

TEST_F(ExtensionRequest, RemovalStopsAtTheMatchAndRefreshesAfterward) {
    add("a", "A");
    add("b", "B");
    add("c", "C");
    profile().fail_at = 2;  // never read: the listing ends at the match
    EXPECT_TRUE(request("removeext", "b"));
    views.completions->run_pending();  // the listing: it removes and posts nothing
    EXPECT_EQ(calls("extension remove"), Texts{"extension remove b"});
    EXPECT_EQ(posted(), Texts{"ext"});  // the removal's completion
    // The listing below reads every extension, so the failure at index 2 must be lifted first.
    profile().fail_at.reset();
    EXPECT_TRUE(request("ext"));
    EXPECT_EQ(complete(), Texts{R"(items 0 [["A","a"],["C","c"]])"});
}

TEST_F(ExtensionRequest, FailedRemovalStillRefreshes) {
    add("a", "A");
    // The removal is accepted but completes with an error. The refresh is posted all the same, and
    // the next list still shows "A".
    profile().extensions[0].remove_result = Status(fake::kFakeError);
    EXPECT_TRUE(request("removeext", "a"));
    views.completions->run_pending();
    EXPECT_EQ(posted(), Texts{"ext"});
    EXPECT_TRUE(request("ext"));
    EXPECT_EQ(complete(), Texts{R"(items 0 [["A","a"]])"});
}

TEST_F(ExtensionRequest, RemoveCallFailureAnswersNothing) {
    add("a", "A");
    // Here the removal call itself fails, so no completion follows to post "ext". The request has
    // returned success by then, as the removal starts only once the listing is in.
    profile().extensions[0].fail_remove_call = true;
    EXPECT_TRUE(request("removeext", "a"));
    EXPECT_EQ(complete(), Texts{});
}

TEST_F(ExtensionRequest, UnknownIdListsEverything) {
    add("abc", "A");
    add("xyz", "X");
    // An unknown id, a prefix, a longer text, another case and the empty text: only the whole id,
    // letter for letter, is a match. Without one, the list just read is the answer in place of
    // "ext".
    for (const char* id : {"nope", "ab", "abcd", "ABC", ""}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(request("removeext", id));
        EXPECT_EQ(complete(), Texts{R"(items 0 [["A","abc"],["X","xyz"]])"});
    }
    EXPECT_TRUE(calls("extension remove").empty());
}

}  // namespace
}  // namespace veska::extensions
