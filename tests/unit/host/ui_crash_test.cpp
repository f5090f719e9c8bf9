// The UI web view's web process dies: the host makes the chrome again with its stored texts,
// closes the tabs the new page cannot know, and gives up on a page that keeps dying.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "fake/host_fixture.hpp"
#include "host/ui_view.hpp"
#include "ui/page_resource.hpp"
#include "webview/handlers.hpp"

namespace veska::host {
namespace {

using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

class UiCrash : public fake::HostFixture {
  protected:
    UiCrash() {
        state.clock = [this] { return now; };
    }

    fake::FakeWebView& current_ui() { return static_cast<fake::FakeWebView&>(*state.ui); }

    // The UI view's process dies and the loop handles what that posted.
    void crash() {
        current_ui().fire_process_failed();
        drain();
    }

    std::chrono::steady_clock::time_point now{};
};

TEST(UiHandlersProcess, OnlyTheUiViewReportsItsDeadProcess) {
    auto sink = std::make_shared<fake::FakeEventSink>();
    const platform::EventProxy proxy(sink);
    webview::ui_handlers(proxy).process_failed();
    EXPECT_EQ(sink->posted, std::deque<std::string>{"crashed"});
    // A tab whose process died shows nothing until reloaded; the rest of the browser goes on.
    EXPECT_FALSE(webview::tab_handlers(proxy, 1).process_failed);
}

// The dying page's last texts may still be kept by a coalesced write; the new page reads the
// files at `ready`, so they are written before it is made.
TEST_F(UiCrash, KeptWritesReachTheFilesBeforeTheNewChrome) {
    event("history 0 [1]");
    event("history 0 [2]");  // within the second: kept
    recorder->clear();
    crash();
    ASSERT_EQ(current_ui().number, 2);
    std::ifstream in(state.history_path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[2]");
}

TEST_F(UiCrash, ANewUiViewReplacesTheDeadOneAndTheTabsClose) {
    event("go 1 https://a.example/");
    event("go 2 https://b.example/");
    event("panel 340");
    event("suggest 250");
    recorder->clear();
    crash();
    EXPECT_EQ(recorder->calls,
              (Calls{"create chrome ctx=" + state.ui_context->folder() +
                         " env=new ext=0 visible=1 bounds=0,0 1200x820 background=31,31,34,255 "
                         "html -> #4",
                     "#2 closed", "#3 closed", "#1 closed"}));
    EXPECT_TRUE(state.tabs.empty());
    EXPECT_EQ(state.active, 0u);
    EXPECT_EQ(state.panel_width, 0u);
    EXPECT_EQ(state.suggestions, 0u);  // the new page's list is closed
    auto& fresh = current_ui();
    EXPECT_EQ(fresh.number, 4);
    EXPECT_EQ(fresh.options.html, std::string(resources::ui_page()));
    // The new view has its own navigation lock, shows its page once and forwards messages.
    EXPECT_TRUE(fresh.fire_navigation(std::string(webview::kHtmlDocumentPrefix) + "PGh0bWw+"));
    EXPECT_FALSE(fresh.fire_navigation(std::string(webview::kHtmlDocumentPrefix) + "PGh0bWw+"));
    fresh.fire_web_message("show 1");
    drain();
    EXPECT_EQ(state.active, 0u) << "the new page's tab 1 is not the old one";
    recorder->clear();
    event("go 1 https://c.example/");  // in the kept environment of the closed tabs
    EXPECT_EQ(recorder->calls.front(), "create tab ctx=" + state.tab_context->folder() +
                                           " env=#2 ext=1 visible=1 bounds=0,72 1200x748 -> #5");
    EXPECT_EQ(calls_of(4), Calls{"set_bounds 0,0 1200x72"});
}

TEST_F(UiCrash, TheNewPageReadsWhatThePageLastSent) {
    event("prefs 0 {\"theme\":\"night\"}");
    event("save 0 [{\"title\":\"A\",\"url\":\"https://a/\"}]");
    // The dying page's last message was queued before its process ended: it is stored first.
    ui->fire_web_message("history 0 [{\"url\":\"https://b/\"}]");
    crash();
    auto& fresh = current_ui();
    fresh.fire_web_message("ready");
    drain();
    EXPECT_EQ(fresh.scripts,
              (Calls{R"(receive(["prefs","{\"theme\":\"night\"}"]))",
                     R"(receive(["init",true,"[{\"url\":\"https://b/\"}]"]))",
                     R"(receive(["marks","[{\"title\":\"A\",\"url\":\"https://a/\"}]"]))"}));
}

TEST_F(UiCrash, TheHiddenExtensionViewAndTheKeptEnvironmentStay) {
    event("ext");
    ASSERT_EQ(state.tabs.count(kExtensionViewId), 1u);
    const auto kept = state.kept_environment;
    crash();
    EXPECT_EQ(state.tabs.count(kExtensionViewId), 1u);
    EXPECT_EQ(state.kept_environment, kept);
    recorder->clear();
    event("removeext 0 x");
    EXPECT_EQ(recorder->calls.front(), "#2 profile") << "the same hidden view serves";
}

TEST_F(UiCrash, RepeatedDeathsWithinAMinuteAreLeftAfterThree) {
    const struct {
        const char* name;
        std::vector<std::chrono::seconds> at;
        std::vector<bool> made_again;
    } cases[] = {
        {"at once, every time", {0s, 0s, 0s, 0s}, {true, true, true, false}},
        {"the fourth within the minute", {0s, 1s, 2s, 59s}, {true, true, true, false}},
        {"the first a minute old", {0s, 1s, 2s, 60s, 60s}, {true, true, true, true, false}},
        {"now and then", {0s, 30s, 60s, 90s, 120s, 150s}, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.ui_restarts.clear();
        state.ui_dead = false;
        const auto start = now;
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            now = start + c.at[i];
            event("go 1 https://a.example/");
            auto* before = state.ui.get();
            crash();
            EXPECT_EQ(state.ui.get() != before, c.made_again[i]) << "death " << i;
            // A dead view that is left keeps the tabs: they still work without the chrome.
            EXPECT_EQ(state.tabs.count(1), c.made_again[i] ? 0u : 1u) << "death " << i;
        }
        now += 1h;
    }
}

TEST_F(UiCrash, AUiLeftDeadIsMadeAgainByTheFirstEventAfterTheMinute) {
    // The dead view posts nothing more: only the events of the tabs and the window are left.
    using Kind = platform::Event::Kind;
    const struct {
        const char* name;
        Kind kind;
        std::string text;
        bool made_again;
    } cases[] = {
        {"a tab's title", Kind::User, "title 1 x", true},
        {"a browser key in a tab", Kind::User, "key 84", true},
        {"a key or click in the window", Kind::Input, "", true},
        {"a resize", Kind::Resized, "", true},
        {"the window's close", Kind::CloseRequested, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        now += 1h;
        state.ui_restarts.clear();
        state.ui_dead = false;
        const auto start = now;
        for (int i = 0; i < 3; ++i)
            crash();
        event("go 1 https://a.example/");
        auto* dead = state.ui.get();
        crash();
        ASSERT_EQ(state.ui.get(), dead) << "the fourth death within the minute is left";
        now = start + 59s;
        window_event(c.kind, c.text);
        EXPECT_EQ(state.ui.get(), dead) << "still within the minute";
        EXPECT_EQ(state.tabs.count(1), 1u);
        now = start + 60s;
        recorder->clear();
        window_event(c.kind, c.text);
        EXPECT_EQ(state.ui.get() != dead, c.made_again);
        EXPECT_EQ(state.tabs.count(1), c.made_again ? 0u : 1u);
        if (!c.made_again)
            continue;
        EXPECT_TRUE(recorder->calls.front().starts_with("create chrome"));
        EXPECT_EQ(current_ui().options.html, std::string(resources::ui_page()));
        // It made one of the three new views the minute allows; the next death is answered.
        auto* fresh = state.ui.get();
        crash();
        EXPECT_NE(state.ui.get(), fresh);
        fresh = state.ui.get();
        event("title 1 y");
        EXPECT_EQ(state.ui.get(), fresh) << "a living view is not made again";
    }
}

// With no tab open nothing but the user's input reaches the host once the chrome is dead: the
// window reports it while the dead view is covered. The cover says what is going on, so that the
// last picture of the chrome does not pass for a chrome that ignores the keys.
TEST_F(UiCrash, ADeadUiIsCoveredAndTheFirstInputAfterTheMinuteBringsItBack) {
    using Kind = platform::Event::Kind;
    const auto start = now;
    for (int i = 0; i < 3; ++i)
        crash();
    for (const auto& call : recorder->calls)
        EXPECT_EQ(call.find(" cover "), std::string::npos) << "a view made again at once: " << call;
    auto* dead = state.ui.get();
    recorder->clear();
    crash();
    ASSERT_EQ(state.ui.get(), dead);
    EXPECT_EQ(current_ui().covered, std::string(kUiWaitsForInput));
    for (const auto seconds : {1s, 30s, 59s}) {
        now = start + seconds;
        window_event(Kind::Input);
        EXPECT_EQ(state.ui.get(), dead) << "within the minute, " << seconds.count() << " s";
    }
    EXPECT_EQ(recorder->calls, Calls{"#4 cover " + std::string(kUiWaitsForInput)})
        << "covered once, and nothing else";
    now = start + 60s;
    recorder->clear();
    window_event(Kind::Input);
    ASSERT_NE(state.ui.get(), dead);
    EXPECT_TRUE(recorder->calls.front().starts_with("create chrome"));
    EXPECT_FALSE(current_ui().covered);
    // The view made again is the first of a new minute: its own death is answered at once.
    auto* fresh = state.ui.get();
    crash();
    EXPECT_NE(state.ui.get(), fresh);
    EXPECT_FALSE(current_ui().covered);
}

TEST_F(UiCrash, AFailedNewViewKeepsTheOldOneAndTheTabs) {
    event("go 1 https://a.example/");
    auto* dead = state.ui.get();
    views.fail_creations = 1;
    crash();
    EXPECT_EQ(state.ui.get(), dead);
    EXPECT_EQ(current_ui().covered, std::string(kUiNotMadeAgain));
    EXPECT_EQ(state.tabs.count(1), 1u);
    EXPECT_EQ(state.active, 1u);
    event("title 1 x");  // page calls still have a target
    EXPECT_EQ(page_calls().back(), R"(receive(["title",1,"x"]))");
}

}  // namespace
}  // namespace veska::host
