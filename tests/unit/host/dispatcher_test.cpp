#include <gtest/gtest.h>

#include <fstream>

#include "fake/host_fixture.hpp"
#include "filter/page_filter.hpp"
#include "host/protocol.hpp"
#include "host/stored_files.hpp"

namespace veska::host {
namespace {

using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

// Reads in binary, so line ends and encoding are compared as stored. A file that cannot be opened
// gives an empty text, the same as an empty file.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts a hand-moved clock in place of the host's, so that the tests of coalesced writes need no
// sleeping and can expect exact waits to the millisecond.
class Dispatcher : public fake::HostFixture {
  protected:
    Dispatcher() {
        state.clock = [this] { return now_; };
    }
    // Lets time pass, so that the next write of a file is not coalesced with the last.
    void pass(std::chrono::milliseconds time = CoalescedWrite::kInterval) { now_ += time; }

    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

// With nothing stored, each text has a default: `{}` for the settings and `[]` for the two lists.
// They go out as JSON inside a string, not as nested JSON, and the flag in `init` is the blocker's
// state.
TEST_F(Dispatcher, ReadyAnswersWithDefaultsInOrder) {
    event("ready");
    EXPECT_EQ(page_calls(), (Calls{R"(receive(["prefs","{}"]))", R"(receive(["init",true,"[]"]))",
                                   R"(receive(["marks","[]"]))"}));
}

TEST_F(Dispatcher, StoredTextsComeBackUnchanged) {
    event("prefs 0 {\"theme\":\"night\"}");
    event("history 0 [{\"t\":\"a b\"}]");
    event("save 0 [1]");
    state.blocker->set(false);
    event("ready");
    EXPECT_EQ(page_calls(), (Calls{R"(receive(["prefs","{\"theme\":\"night\"}"]))",
                                   R"(receive(["init",false,"[{\"t\":\"a b\"}]"]))",
                                   R"(receive(["marks","[1]"]))"}));
    // Without this the empty text would be held back, since the clock has not moved since the
    // first `prefs` write, and the file would still show the old settings.
    pass();
    event("prefs 0");  // no rest: an empty file, read back as an empty text
    EXPECT_EQ(bytes_of(state.settings_path), "");
    // An empty file is not a missing one: it comes back as an empty text, not as the default `{}`.
    event("ready");
    EXPECT_EQ(page_calls().front(), R"(receive(["prefs",""]))");
}

// Settings must be a JSON object, history and bookmarks an array. A text that is cut short, of the
// wrong kind or not valid UTF-8 is put aside under `kept_path()`, while a leading byte order mark
// does no harm. Two writes follow each stored text, and the copy must still hold the stored one,
// not the `[1]` written between.
TEST_F(Dispatcher, AFileThePageCouldNotTakeIsKeptBeforeItsFirstWrite) {
    const struct {
        const char* word;
        fs::path path;
        std::string stored;
        bool kept;
    } cases[] = {
        {"prefs", state.settings_path, "{\"theme\":\"ni", true},
        {"prefs", state.settings_path, "[\"night\"]", true},
        {"prefs", state.settings_path, "{\"theme\":\"night\"}", false},
        {"history", state.history_path, "\xef\xbb\xbf[{\"url\":\"http://a.test/\"}]", false},
        {"history", state.history_path, "[{\"url\":\"http://a.test/\"}", true},
        {"history", state.history_path, "[\"\xc3\"]", true},
        {"save", state.bookmarks_path, "{\"url\":\"http://a.test/\"}", true},
        {"save", state.bookmarks_path, "[]", false},
    };
    for (const auto& c : cases) {
        const auto kept = kept_path(c.path);
        // Cases share paths, so a copy left by an earlier case would make a later `kept == false`
        // case fail.
        fs::remove(kept);
        std::ofstream(c.path, std::ios::binary) << c.stored;
        event("ready");
        event(std::string(c.word) + " 0 [1]");
        pass();
        event(std::string(c.word) + " 0 [2]");
        EXPECT_EQ(bytes_of(c.path), "[2]") << c.stored;
        EXPECT_EQ(fs::exists(kept), c.kept) << c.stored;
        if (c.kept) {
            EXPECT_EQ(bytes_of(kept), c.stored);
        }
        fs::remove(c.path);
    }
}

// A page that changes its title every 10 ms must not rewrite the whole history each time: the
// first text is written at once, the latest of those that follow within a second when the loop
// wakes, and whatever is kept is written before the program ends or a new chrome reads it.
TEST_F(Dispatcher, WritesOfOneFileAreCoalescedWithinASecond) {
    // Returns the wait the host asked for when the message came, before the clock moves on by 10
    // ms. Message n is therefore sent at n * 10 ms: the first is written at 0, the second comes at
    // 10 and is told to wait 1000 - 10 = 990.
    const auto history = [&](int n) {
        const auto flow =
            window_event(platform::Event::Kind::User, "history 0 [" + std::to_string(n) + "]");
        pass(std::chrono::milliseconds(10));
        return flow.wake_after_ms;
    };
    EXPECT_EQ(history(0), 0u) << "written at once, nothing to wake for";
    EXPECT_EQ(bytes_of(state.history_path), "[0]");
    EXPECT_EQ(history(1), 990u) << "kept until a second after the last write";
    for (int n = 2; n < 50; ++n)
        history(n);
    EXPECT_EQ(bytes_of(state.history_path), "[0]");
    event("prefs 0 {}");  // another file is not held back by the history's writes
    EXPECT_EQ(bytes_of(state.settings_path), "{}");
    pass(std::chrono::milliseconds(499));  // 999 ms after the first write
    // Fifty messages took 500 ms, and 499 more make 999. A wake that comes too early writes
    // nothing and asks for the millisecond that is left.
    EXPECT_EQ(window_event(platform::Event::Kind::Wake).wake_after_ms, 1u);
    EXPECT_EQ(bytes_of(state.history_path), "[0]");
    pass(std::chrono::milliseconds(1));
    EXPECT_EQ(window_event(platform::Event::Kind::Wake).wake_after_ms, 0u);
    EXPECT_EQ(bytes_of(state.history_path), "[49]") << "the latest text, once";

    // Comes at the very moment `[49]` was written, so it is held back. The `ready` below must
    // write it out before reading, or the page would get a history that lacks its own last change.
    history(50);
    EXPECT_EQ(bytes_of(state.history_path), "[49]");
    event("ready");  // a page that reads the files sees its latest text
    EXPECT_EQ(bytes_of(state.history_path), "[50]");
    history(51);
    const auto flow = window_event(platform::Event::Kind::CloseRequested);
    EXPECT_EQ(flow.mode, platform::ControlFlow::Mode::Exit);
    EXPECT_EQ(bytes_of(state.history_path), "[51]") << "written before the program ends";
}

// The fourth item, `true`, is sent only when the user did not start the navigation. Otherwise the
// array ends with the address and no `false` is added.
TEST_F(Dispatcher, AnAddressThePageReachedByItselfIsMarkedForAnUpdateInPlace) {
    event("go 1 https://a.example/");
    auto* tab = views.view(2);
    tab->current_source = "https://a.example/?n=1";
    tab->started_by_user = false;
    page_calls();
    event("source 1");
    EXPECT_EQ(page_calls(), Calls{R"(receive(["url",1,"https://a.example/?n=1",true]))"});
    tab->started_by_user = true;
    event("source 1");
    EXPECT_EQ(page_calls(), Calls{R"(receive(["url",1,"https://a.example/?n=1"]))"});
}

// Only id 1 turns blocking on. `toggle 2` and a bare `toggle`, whose id reads as 0, turn it off,
// and `+1` reads as 1. Repeating a state still runs the script in both tabs, as the second `toggle
// 0` shows.
TEST_F(Dispatcher, ToggleSwitchesFlagTabsAndMarker) {
    event("go 1 https://a.example/");
    event("go 2 https://b.example/");
    auto* first = views.view(2);
    auto* second = views.view(3);
    const struct {
        const char* message;
        bool on;
    } steps[] = {{"toggle 0", false}, {"toggle 0", false}, {"toggle 1", true},
                 {"toggle 2", false}, {"toggle", false},   {"toggle +1", true}};
    for (const auto& step : steps) {
        first->scripts.clear();
        second->scripts.clear();
        event(step.message);
        EXPECT_EQ(state.blocker->on(), step.on) << step.message;
        const auto script =
            step.on ? filter::page_filter_installer() : filter::page_filter_removal();
        EXPECT_EQ(first->scripts, Calls{std::string(script)}) << step.message;
        EXPECT_EQ(second->scripts, Calls{std::string(script)}) << step.message;
        // The marker exists only while blocking is off, so turning it on has to remove the file. A
        // start looks for that file to set the flag.
        if (step.on) {
            EXPECT_FALSE(fs::exists(state.marker_path)) << step.message;
        } else {
            EXPECT_EQ(bytes_of(state.marker_path), "off") << step.message;
        }
    }
    EXPECT_TRUE(page_calls().empty());
}

// The installer runs again on each `source` while blocking is on. With blocking off the address is
// still sent, but the script count stays at one, so neither `set(false)` nor `source` runs a
// script by itself.
TEST_F(Dispatcher, SourceRunsTheInstallerOnlyWhileBlockingAndSendsTheAddress) {
    event("go 3 https://a.example/");
    auto* tab = views.last();
    tab->current_source = "https://a.example/\"x\"";
    page_calls();
    event("source 3");
    EXPECT_EQ(tab->scripts, Calls{std::string(filter::page_filter_installer())});
    EXPECT_EQ(page_calls(), Calls{R"(receive(["url",3,"https://a.example/\"x\""]))"});
    state.blocker->set(false);
    event("source 3");
    EXPECT_EQ(tab->scripts.size(), 1u);
    EXPECT_EQ(page_calls(), Calls{R"(receive(["url",3,"https://a.example/\"x\""]))"});
    event("source 4");
    // A view that cannot tell its address sends the page nothing, rather than an empty address.
    views.failing_operations.insert("source");
    event("go 5 https://b.example/");
    page_calls();
    event("source 5");
    EXPECT_TRUE(page_calls().empty());
}

// Each report keeps only what the page needs: `fail` drops id and text, `popup`, `items` and
// `notice` drop the id, and `key` sends its id as the number. An empty title is still sent.
TEST_F(Dispatcher, ForwardsReportsToThePage) {
    const struct {
        const char* message;
        const char* call;
    } cases[] = {
        {"hit 4", R"(receive(["hit",4]))"},
        {"fail", R"(receive(["fail"]))"},
        {"fail 9 x", R"(receive(["fail"]))"},
        {"title 2 a \"b\" \\ c\n", R"(receive(["title",2,"a \"b\" \\ c\n"]))"},
        {"title 2 ", R"(receive(["title",2,""]))"},
        {"popup 5 https://a/?q=1 2", R"(receive(["popup","https://a/?q=1 2"]))"},
        {"items 0 [[\"N \\\"x\\\"\",\"id\"]]",
         R"(receive(["items","[[\"N \\\"x\\\"\",\"id\"]]"]))"},
        {"notice 0 manifest.json fehlt", R"(receive(["notice","manifest.json fehlt"]))"},
        {"key 74", R"(receive(["key",74]))"},
        {"key 1000", R"(receive(["key",1000]))"},
    };
    for (const auto& c : cases) {
        event(c.message);
        EXPECT_EQ(page_calls(), Calls{c.call}) << c.message;
    }
    EXPECT_TRUE(calls_of(1).empty()) << "no focus move for these";
}

// Both messages end in the same two calls. The whole record is compared, so a script sent before
// the focus, or one extra call, fails.
TEST_F(Dispatcher, FocusAndKeyLMoveTheFocusToTheUiFirst) {
    for (const char* message : {"focus", "key 76"}) {
        recorder->clear();
        event(message);
        EXPECT_EQ(recorder->calls, (Calls{"#1 focus", R"(#1 script receive(["key",76]))"}))
            << message;
    }
}

TEST_F(Dispatcher, ToggleReachesTheHiddenExtensionViewToo) {
    event("ext");
    auto* hidden = views.view(2);
    ASSERT_NE(hidden, nullptr);
    event("toggle 0");
    EXPECT_EQ(hidden->scripts, Calls{std::string(filter::page_filter_removal())});
}

// Words match whole and by case: `PANEL`, `Show`, `readyx` and `hits` are not the known words they
// resemble. Known words with an id that has no tab, or with no tab open, change nothing either.
TEST_F(Dispatcher, IgnoresUnknownWordsAndMissingTabs) {
    for (const char* message : {"", " ", "PANEL 340", "Show 1", "readyx", "hits 1", "x y z",
                                "close 9", "source 9", "show", "back", "forward", "reload"}) {
        event(message);
    }
    EXPECT_TRUE(page_calls().empty());
    EXPECT_EQ(state.tabs.size(), 0u);
    EXPECT_EQ(state.panel_width, 0u);
}

TEST_F(Dispatcher, CloseRequestExitsWithZeroAndOtherEventsWait) {
    EXPECT_EQ(window_event(platform::Event::Kind::CloseRequested).mode,
              platform::ControlFlow::Mode::Exit);
    EXPECT_EQ(window_event(platform::Event::Kind::CloseRequested).exit_code, 0);
    EXPECT_EQ(window_event(platform::Event::Kind::Other).mode, platform::ControlFlow::Mode::Wait);
    EXPECT_EQ(window_event(platform::Event::Kind::User, "ready").mode,
              platform::ControlFlow::Mode::Wait);
}

TEST_F(Dispatcher, DownloadsOpensTheTabsListOrTheFolder) {
    event("downloads");
    EXPECT_EQ(recorder->calls, Calls{"desktop open_downloads_folder"});
    event("go 1 https://a/");
    recorder->clear();
    event("downloads");
    EXPECT_EQ(recorder->calls, Calls{"#2 open_download_list"});
    event("show 2");  // no view: the start page shows
    recorder->clear();
    event("downloads");
    EXPECT_EQ(recorder->calls, Calls{"desktop open_downloads_folder"});
}

// The id in these messages is ignored: `back 1` and `reload 9` both act on view #3, the view of
// tab 2, which was opened last and is active.
TEST_F(Dispatcher, HistoryAndReloadGoToTheActiveTabOnly) {
    event("go 1 https://a/");
    event("go 2 https://b/");
    recorder->clear();
    event("back 1");
    event("forward");
    event("reload 9");
    EXPECT_EQ(recorder->calls, (Calls{"#3 go_back", "#3 go_forward", "#3 reload"}));
}

TEST_F(Dispatcher, StopEndsTheActiveTabsLoadOnly) {
    event("stop");
    EXPECT_TRUE(recorder->calls.empty()) << "no tab: nothing to stop";
    event("go 1 https://a/");
    event("go 2 https://b/");
    recorder->clear();
    event("stop 1");
    EXPECT_EQ(recorder->calls, Calls{"#3 stop"});
}

// A tab's load progress reaches the page as a whole percent or "done"; a text the tab's handler
// never posts sends nothing.
TEST_F(Dispatcher, ForwardsLoadProgressAndIcons) {
    // A percent is digits only, from 0 to 100. Leading zeros are dropped, so `042` is sent as 42,
    // but `+5` is refused here although an id may carry a plus sign. An empty icon is passed on,
    // while an empty progress is not.
    const struct {
        const char* message;
        const char* call;  // null: nothing sent
    } cases[] = {
        {"load 2 0", R"(receive(["load",2,0]))"},
        {"load 2 042", R"(receive(["load",2,42]))"},
        {"load 2 100", R"(receive(["load",2,100]))"},
        {"load 2 done", R"(receive(["load",2,"done"]))"},
        {"load 2 101", nullptr},
        {"load 2 1000", nullptr},
        {"load 2 -1", nullptr},
        {"load 2 0.5", nullptr},
        {"load 2 +5", nullptr},
        {"load 2 Done", nullptr},
        {"load 2 ", nullptr},
        {"load 2", nullptr},
        {"icon 4 data:image/png;base64,iVBORw0KGgo=",
         R"(receive(["icon",4,"data:image/png;base64,iVBORw0KGgo="]))"},
        {"icon 4 ", R"(receive(["icon",4,""]))"},
    };
    for (const auto& c : cases) {
        event(c.message);
        EXPECT_EQ(page_calls(), c.call ? Calls{c.call} : Calls{}) << c.message;
    }
}

// Through the whole host: what a tab's view reports of its load and icon reaches the page, and the
// mouse's side buttons over the chrome step through the active tab's history.
TEST_F(Dispatcher, ViewsReportLoadsIconsAndSideButtons) {
    event("go 1 https://a/");
    auto* tab = views.last();
    ASSERT_NE(tab, nullptr);
    page_calls();
    // The fraction 0.25 becomes 25 percent. Once loading is false the fraction no longer counts
    // and `done` is sent.
    tab->fire_load_progress(true, 0.25);
    tab->fire_icon(std::string("\x89PNG\r\n\x1a\n", 8));
    tab->fire_load_progress(false, 1.0);
    drain();
    EXPECT_EQ(page_calls(), (Calls{R"(receive(["load",1,25]))",
                                   R"(receive(["icon",1,"data:image/png;base64,iVBORw0KGgo="]))",
                                   R"(receive(["load",1,"done"]))"}));
    recorder->clear();
    ui->fire_history_step(webview::HistoryStep::Back);
    ui->fire_history_step(webview::HistoryStep::Forward);
    drain();
    EXPECT_EQ(calls_of(tab->number), (Calls{"go_back", "go_forward"}));
}

}  // namespace
}  // namespace veska::host
