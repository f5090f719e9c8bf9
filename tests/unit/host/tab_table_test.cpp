#include <gtest/gtest.h>

#include "fake/host_fixture.hpp"
#include "host/geometry.hpp"
#include "host/tab_table.hpp"

namespace veska::host {
namespace {

using Calls = std::vector<std::string>;

// Adds nothing to the fixture; it gives the tests their suite name.
class TabTable : public fake::HostFixture {};

TEST(Geometry, MeasuresAndPlacesInLogicalPixels) {
    // Rectangles read "x,y widthxheight". The bar is 72 high. The UI view covers the whole client
    // area when no tab is active or a panel is open, and otherwise just the bar.
    const struct {
        platform::ClientSize client;
        double scale;
        std::uint32_t panel, active;
        const char* ui;
        const char* tab;
    } cases[] = {
        {{1200, 820}, 1.0, 0, 0, "0,0 1200x820", "0,72 1200x748"},
        {{1200, 820}, 1.0, 0, 1, "0,0 1200x72", "0,72 1200x748"},
        {{1200, 820}, 1.0, 340, 1, "0,0 1200x820", "0,72 860x748"},
        {{1800, 1230}, 1.5, 0, 0, "0,0 1200x820", "0,72 1200x748"},
        {{300, 500}, 1.0, 340, 1, "0,0 300x500", "0,72 0x428"},
        {{800, 60}, 1.0, 0, 1, "0,0 800x72", "0,72 800x1"},
        {{800, 0}, 1.0, 0, 0, "0,0 800x1", "0,72 800x1"},
        {{3, 5}, 2.0, 0, 0, "0,0 2x3", "0,72 2x1"},  // halves go away from zero
        {{1001, 1001}, 2.0, 0, 0, "0,0 501x501", "0,72 501x429"},
    };
    // With a panel of 340 the tab gets 1200 - 340 = 860. In a 300 wide window the difference would
    // be negative and the width stops at 0, while a height stops at 1, as for 60 - 72. Scaling
    // comes first: 1001 / 2 = 500.5 becomes 501, and the tab height is then 501 - 72 = 429.
    for (const auto& c : cases) {
        const auto geometry = measure(c.client, c.scale);
        EXPECT_EQ(fake::describe(ui_rect(geometry, c.panel, c.active)), c.ui);
        EXPECT_EQ(fake::describe(tab_rect(geometry, c.panel)), c.tab);
    }
}

TEST(Geometry, TheDownloadsButtonKeepsItsPlaceFromTheRightEdge) {
    // The page's toolbar ends in downloads, bookmarks and menu, 31 px each, 1 px apart, 7 px
    // from the edge; the page test "the downloads button lies where the host anchors the list"
    // holds the page to it.
    const struct {
        platform::ClientSize client;
        double scale;
        const char* button;
    } cases[] = {
        {{1200, 820}, 1.0, "1098,37 31x31"},
        {{540, 360}, 1.0, "438,37 31x31"},
        {{2400, 1640}, 2.0, "1098,37 31x31"},
        {{80, 360}, 1.0, "0,37 31x31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fake::describe(downloads_button(measure(c.client, c.scale))), c.button);
}

TEST_F(TabTable, GoCreatesNavigatesAndShowsANewTab) {
    event("go 1 https://a.example/");
    // The view is created with its final bounds and already visible; env=new shows that no
    // environment existed to share.
    EXPECT_EQ(recorder->calls.front(), "create tab ctx=" + state.tab_context->folder() +
                                           " env=new ext=1 visible=1 bounds=0,72 1200x748 -> #2");
    // The first tab view also gives the host its profile, once, for the extensions' tabs.
    EXPECT_EQ(calls_of(2),
              (Calls{"add_source_changed_handler", "add_accelerator_key_handler",
                     "add_request_filter", "navigate https://a.example/", "profile",
                     "set_bounds 0,72 1200x748", "memory normal", "set_visible 1", "focus"}));
    // The request filter works on the host's own blocker state, not on a separate one for each
    // tab.
    EXPECT_EQ(views.view(2)->request_flag, state.blocker);
    // With a tab active the UI view shrinks to the bar; left at full height it would lie over the
    // page.
    EXPECT_EQ(calls_of(1), Calls{"set_bounds 0,0 1200x72"});
    EXPECT_EQ(state.active, 1u);
    EXPECT_TRUE(page_calls().empty());
    // The tab's handlers report with its id.
    views.view(2)->fire_title("T");
    // A handler does not act on the event itself but posts a text to the loop. The text carries
    // tab id 1, not view number 2.
    views.view(2)->fire_source_changed();
    EXPECT_EQ(loop.sink->posted, (std::deque<std::string>{"title 1 T", "source 1"}));
}

TEST_F(TabTable, LaterTabsShareTheKeptEnvironmentAndHideThePreviousOne) {
    event("go 1 https://a/");
    recorder->clear();
    event("go 2 https://b/");
    // env=#2 means the environment that came with view #2, the first tab.
    EXPECT_EQ(recorder->calls.front(), "create tab ctx=" + state.tab_context->folder() +
                                           " env=#2 ext=1 visible=1 bounds=0,72 1200x748 -> #3");
    // No eco event was sent, so the low memory level for the hidden tab shows that eco is on from
    // the start.
    EXPECT_EQ(calls_of(2), (Calls{"set_visible 0", "memory low"}));
    EXPECT_EQ(state.active, 2u);
    recorder->clear();
    event("go 2 https://c/");  // an existing tab is only navigated
    EXPECT_EQ(calls_of(3), (Calls{"navigate https://c/", "set_bounds 0,72 1200x748",
                                  "memory normal", "set_visible 1", "focus"}));
    // Tab 2 was already the shown one, so there is no previous tab to hide a second time.
    EXPECT_TRUE(calls_of(2).empty());
}

TEST_F(TabTable, GoWithoutAWebAddressOnlyShows) {
    for (const char* address : {"HTTPS://a/", "ftp://a/", "about:blank", "", "https:/a"}) {
        event(std::string("go 1 ") + address);
        EXPECT_EQ(state.tabs.size(), 0u) << address;
        EXPECT_EQ(state.active, 0u);
    }
    event("go 1 https://a/");
    recorder->clear();
    // The view exists this time, so the tab is shown but keeps its page: the expected calls have
    // no navigate.
    event("go 1 Https://b/");
    EXPECT_EQ(calls_of(2),
              (Calls{"set_bounds 0,72 1200x748", "memory normal", "set_visible 1", "focus"}));
}

TEST_F(TabTable, ShowSwitchesTabsWithMemoryLevelsByEco) {
    event("go 1 https://a/");
    event("go 2 https://b/");
    for (const bool eco_on : {true, false}) {
        event(eco_on ? "eco 1" : "eco 0");
        recorder->clear();
        event("show 1");
        // With eco off a hidden tab is only made invisible and keeps its memory level. The shown
        // tab is set to normal in both cases, since it may have been lowered before.
        const Calls hidden = eco_on ? Calls{"set_visible 0", "memory low"} : Calls{"set_visible 0"};
        EXPECT_EQ(calls_of(3), hidden);
        EXPECT_EQ(calls_of(2),
                  (Calls{"set_bounds 0,72 1200x748", "memory normal", "set_visible 1", "focus"}));
        // Puts tab 2 in front again, so the second round also starts with view #3 as the one to
        // hide.
        event("show 2");
    }
    recorder->clear();
    event("show 2");  // showing the shown tab hides nothing
    EXPECT_EQ(calls_of(3),
              (Calls{"set_bounds 0,72 1200x748", "memory normal", "set_visible 1", "focus"}));
}

TEST_F(TabTable, ShowWithoutAViewBringsBackTheStartPage) {
    event("go 1 https://a/");
    recorder->clear();
    // No tab has id 7. The active tab is hidden all the same, and the UI view grows to full size
    // and takes the focus, so the window is not left without a usable view.
    event("show 7");
    EXPECT_EQ(state.active, 0u);
    EXPECT_EQ(calls_of(2), (Calls{"set_visible 0", "memory low"}));
    EXPECT_EQ(calls_of(1), (Calls{"set_bounds 0,0 1200x820", "focus"}));
}

TEST_F(TabTable, EcoTouchesOnlyBackgroundTabs) {
    event("go 1 https://a/");
    event("go 2 https://b/");
    event("go 3 https://c/");
    recorder->clear();
    // Tab 3, view #4, is the active one and gets no call in either direction.
    event("eco 1");
    EXPECT_EQ(recorder->calls, (Calls{"#2 memory low", "#3 memory low"}));
    recorder->clear();
    event("eco 0");
    EXPECT_EQ(recorder->calls, (Calls{"#2 memory normal", "#3 memory normal"}));
    EXPECT_FALSE(state.eco);
}

TEST_F(TabTable, PanelNarrowsTheActiveTabAndFocusesTheUi) {
    event("go 1 https://a/");
    recorder->clear();
    // The UI view goes to full height because the panel is part of it, and the tab gives up 340 on
    // the right. Focus goes to the UI last, after both views have their new bounds.
    event("panel 340");
    EXPECT_EQ(recorder->calls,
              (Calls{"#1 set_bounds 0,0 1200x820", "#2 set_bounds 0,72 860x748", "#1 focus"}));
    recorder->clear();
    // Closing the panel restores the bounds but moves no focus.
    event("panel 0");
    EXPECT_EQ(recorder->calls, (Calls{"#1 set_bounds 0,0 1200x72", "#2 set_bounds 0,72 1200x748"}));
    // A width beyond the limit is cut to 340 before it is stored, so later layouts work with the
    // limited value.
    event("panel 5000");
    EXPECT_EQ(state.panel_width, 340u);
    // The window is now narrower than the panel. Widths are unsigned, so a bare 300 - 340 would
    // wrap to a huge number.
    window->size = {300, 500};
    recorder->clear();
    event("panel 340");
    EXPECT_EQ(views.view(2)->bounds->width, 0u);
}

// The suggestion list below the address bar lies where the shown tab would be: the UI view
// reaches down over it and the tab moves below it, keeping its size (its page is not laid out
// again while the user types). A height beyond the limit is cut to it.
TEST(Geometry, SuggestionsLengthenTheBarAndMoveTheTabDown) {
    // The list adds its height to the bar: 72 + 250 = 322. From 5000 the limit leaves 400, giving
    // 472. The tab height is still worked out from the bar alone, 200 - 72 = 128 in the last case,
    // so the tab reaches past the lower edge of the window while the list is open.
    const struct {
        platform::ClientSize client;
        std::uint32_t panel, active, suggestions;
        const char* ui;
        const char* tab;
    } cases[] = {
        {{1200, 820}, 0, 1, 250, "0,0 1200x322", "0,322 1200x748"},
        {{1200, 820}, 0, 0, 250, "0,0 1200x820", "0,322 1200x748"},
        {{1200, 820}, 340, 1, 250, "0,0 1200x820", "0,322 860x748"},
        {{1200, 820}, 0, 1, 5000, "0,0 1200x472", "0,472 1200x748"},
        {{800, 200}, 0, 1, 250, "0,0 800x322", "0,322 800x128"},
    };
    for (const auto& c : cases) {
        const auto geometry = measure(c.client, 1.0);
        EXPECT_EQ(fake::describe(ui_rect(geometry, c.panel, c.active, c.suggestions)), c.ui);
        EXPECT_EQ(fake::describe(tab_rect(geometry, c.panel, c.suggestions)), c.tab);
    }
}

TEST_F(TabTable, SuggestionsMoveOnlyTheShownTabAndCloseBack) {
    event("go 1 https://a/");
    event("go 2 https://b/");
    recorder->clear();
    // Only the UI view and the shown tab move; the hidden view #2 gets no call.
    event("suggest 250");
    EXPECT_EQ(recorder->calls,
              (Calls{"#1 set_bounds 0,0 1200x322", "#3 set_bounds 0,322 1200x748"}));
    EXPECT_TRUE(page_calls().empty());
    recorder->clear();
    event("show 1");  // a tab shown while the list is open lies below it too
    EXPECT_EQ(calls_of(2),
              (Calls{"set_bounds 0,322 1200x748", "memory normal", "set_visible 1", "focus"}));
    recorder->clear();
    // View #3 is hidden now and keeps the bounds it had under the open list. That does no harm
    // because showing a tab sets its bounds before making it visible.
    event("suggest 0");
    EXPECT_EQ(recorder->calls, (Calls{"#1 set_bounds 0,0 1200x72", "#2 set_bounds 0,72 1200x748"}));
    event("suggest 99999");
    EXPECT_EQ(state.suggestions, kSuggestionsMaxHeight);
}

TEST_F(TabTable, RelayoutOnResizeAndScaleCoversHiddenTabs) {
    event("go 1 https://a/");
    event("go 2 https://b/");
    window->size = {1800, 1230};
    window->scale = 1.5;
    recorder->clear();
    // 1800 x 1230 at scale 1.5 is again 1200 x 820, so the bounds come out as before. They are
    // still sent to every view, the hidden one included.
    window_event(platform::Event::Kind::ScaleFactorChanged);
    EXPECT_EQ(recorder->calls, (Calls{"#1 set_bounds 0,0 1200x72", "#2 set_bounds 0,72 1200x748",
                                      "#3 set_bounds 0,72 1200x748"}));
    // The window is lower than the bar: the UI view keeps its 72 and the tab gets the smallest
    // height, 1.
    window->size = {800, 60};
    window->scale = 1.0;
    recorder->clear();
    window_event(platform::Event::Kind::Resized);
    EXPECT_EQ(recorder->calls, (Calls{"#1 set_bounds 0,0 800x72", "#2 set_bounds 0,72 800x1",
                                      "#3 set_bounds 0,72 800x1"}));
}

TEST_F(TabTable, CloseDestroysTheViewAndLaysOutNothing) {
    event("go 1 https://a/");
    recorder->clear();
    // The session state has to be read before the view is closed, because afterwards there is no
    // view to ask. The page is told last, once the history is held.
    event("close 1");
    // Its history is kept for the page (AClosedTabComesBackWithItsHistory).
    EXPECT_EQ(recorder->calls,
              (Calls{"#2 session_state", "#2 closed", R"(#1 script receive(["kept",1]))"}));
    // Closing does not pick another tab: the active id stays 1 until a later event changes it.
    // Showing an id without a view then resets it to 0.
    EXPECT_EQ(state.active, 1u);
    event("close 1");
    event("show 1");
    EXPECT_EQ(state.active, 0u);
}

// A new tab's calls after the handlers and the filter are set up.
Calls without_setup(Calls calls) {
    std::erase_if(calls, [](const std::string& call) { return call.starts_with("add_"); });
    return calls;
}

TEST_F(TabTable, AClosedTabComesBackWithItsHistory) {
    const auto made = [this](int view) { return without_setup(calls_of(view)); };
    event("go 1 https://a.example/");
    // The fake's history is named after the current address, so the restored text shows that the
    // state was taken at closing, not when the tab was opened.
    views.view(2)->current_source = "https://a.example/later";
    page_calls();
    event("close 1");
    EXPECT_EQ(page_calls(), Calls{R"(receive(["kept",1]))"});
    recorder->clear();
    // The arguments are the id for the new tab, the id of the closed one, and the address to use
    // if no history is kept.
    event("reopen 2 1 https://a.example/later");
    EXPECT_EQ(made(3),
              (Calls{"restore_session history:https://a.example/later", "set_bounds 0,72 1200x748",
                     "memory normal", "set_visible 1", "focus"}));
    EXPECT_EQ(state.active, 2u);
    // Its history went back to it: asking again goes to the address as `go` does.
    event("close 2");
    // Drops the kept histories. Tab 2 was just closed and would otherwise be restored; now its
    // address is used.
    event("forget");
    recorder->clear();
    event("reopen 3 2 https://a.example/later");
    EXPECT_EQ(made(4).front(), "navigate https://a.example/later");
    // An id in use, or an address that is none, is not made anew.
    event("close 3");
    recorder->clear();
    // The new id may equal the closed one, since closing freed it.
    event("reopen 3 3 https://a.example/later");
    EXPECT_EQ(made(5).front(), "restore_session history:https://a.example/later");
    recorder->clear();
    // Id 3 is in use now, so view #5 is navigated as by "go" and no sixth view appears.
    event("reopen 3 3 https://a.example/later");
    EXPECT_EQ(made(5).front(), "navigate https://a.example/later");
    recorder->clear();
    event("reopen 4 3 about:blank");
    EXPECT_EQ(views.last()->number, 5);  // nothing made
}

TEST_F(TabTable, ClosedTabsKeepTheNewestTwentyHistories) {
    const auto made = [this](int view) { return without_setup(calls_of(view)); };
    // Closing 22 tabs with room for 20 pushes out the oldest two, 1 and 2. Ids 3 to 22 remain,
    // oldest first.
    for (std::uint32_t id = 1; id <= 22; ++id) {
        event("go " + std::to_string(id) + " https://t" + std::to_string(id) + ".example/");
        event("close " + std::to_string(id));
    }
    ASSERT_EQ(state.closed_sessions.size(), kClosedSessions);
    EXPECT_EQ(state.closed_sessions.front().first, 3u);
    EXPECT_EQ(state.closed_sessions.back().first, 22u);
    recorder->clear();
    event("reopen 30 2 https://t2.example/");  // dropped: made by address
    // The view number is looked up because 22 views were made before this one.
    EXPECT_EQ(made(views.last()->number).front(), "navigate https://t2.example/");
}

TEST_F(TabTable, FailedCreationReportsAndChangesNothing) {
    event("go 1 https://a/");
    // Only the next creation fails.
    views.fail_creations = 1;
    recorder->clear();
    event("go 2 https://b/");
    EXPECT_EQ(page_calls(), Calls{R"(receive(["error",2]))"});
    // The new view must exist before the old tab is hidden or the active id changed; otherwise a
    // failure would leave the window without a shown tab.
    EXPECT_EQ(state.active, 1u);
    EXPECT_EQ(state.tabs.size(), 1u);
    EXPECT_EQ(recorder->calls.size(), 2u) << "the failed creation and the page call only";
}

TEST_F(TabTable, FailedFilterReportsButStillOpensTheTab) {
    // A missing filter is told to the page, but it does not stop the tab: it still navigates, is
    // shown and takes the focus.
    views.failing_operations.insert("add_request_filter");
    event("go 1 https://a/");
    EXPECT_EQ(page_calls(), Calls{R"(receive(["fail"]))"});
    EXPECT_FALSE(views.view(2)->request_filter);
    EXPECT_EQ(calls_of(2).back(), "focus");
    EXPECT_EQ(views.view(2)->current_source, "https://a/");
    EXPECT_EQ(state.active, 1u);
}

TEST_F(TabTable, FilterThatFailsLaterReachesThePageOnceAndHitsStillCount) {
    event("go 1 https://a/");
    event("go 2 https://b/");
    recorder->clear();
    // The second tab's page finds its filter missing; the first tab's blocks as before.
    views.view(3)->fail_request_filter();
    views.view(3)->fail_request_filter();
    // A true result means the request was blocked, here for a subdomain and with a port in the
    // address.
    ASSERT_TRUE(views.view(2)->fire_request("https://ad.doubleclick.net:8080/x.js"));
    // The failures and the hit wait in the loop as posted events, and the page calls come about
    // when these are handled.
    drain();
    EXPECT_EQ(page_calls(), (Calls{R"(receive(["fail"]))", R"(receive(["hit",1]))"}));
}

TEST_F(TabTable, OtherFailuresAreIgnored) {
    // The request filter and the profile are not in this set, because their failures are reported
    // to the page. For the operations named here the tab state moves on as if they had worked.
    views.failing_operations = {"focus",
                                "set_bounds",
                                "set_visible",
                                "memory",
                                "navigate",
                                "add_source_changed_handler",
                                "add_accelerator_key_handler"};
    event("go 1 https://a/");
    event("go 2 https://b/");
    EXPECT_TRUE(page_calls().empty());
    EXPECT_EQ(state.tabs.size(), 2u);
    EXPECT_EQ(state.active, 2u);
}

TEST_F(TabTable, HiddenExtensionViewLivesUntilTheFirstTab) {
    event("ext");
    EXPECT_EQ(recorder->calls.front(), "create extension-host ctx=" + state.tab_context->folder() +
                                           " env=new ext=1 visible=0 bounds=default -> #2");
    // The hidden view sits in the tab table under an id of its own, so code that walks the table
    // reaches it, while the active id stays 0 and the start page remains in front.
    ASSERT_EQ(state.tabs.count(kExtensionViewId), 1u);
    EXPECT_EQ(state.active, 0u);
    auto* hidden = views.view(2);
    // It shows no page to the user, so it gets neither a filter nor handlers, and nothing can be
    // posted in its name.
    EXPECT_FALSE(hidden->request_filter);
    EXPECT_TRUE(hidden->source_changed.empty() && hidden->key_handlers.empty());
    EXPECT_FALSE(hidden->handlers.navigation_starting || hidden->handlers.title_changed ||
                 hidden->handlers.content_loading || hidden->handlers.new_window);
    recorder->clear();
    window_event(platform::Event::Kind::Resized);
    EXPECT_EQ(recorder->calls, (Calls{"#1 set_bounds 0,0 1200x820", "#2 set_bounds 0,72 1200x748"}))
        << "relayout covers the hidden view";
    event("removeext 0 x");  // reuses it
    EXPECT_TRUE(recorder->starting_with("create").empty());
    event("eco 1");
    EXPECT_EQ(views.view(2)->memory, webview::MemoryLevel::Low) << "eco covers it too";
    recorder->clear();
    event("go 1 https://a/");
    // The tab borrows the environment of view #2 before that view is dropped. In the other order
    // there could be no environment left to share.
    EXPECT_EQ(recorder->calls.front(), "create tab ctx=" + state.tab_context->folder() +
                                           " env=#2 ext=1 visible=1 bounds=0,72 1200x748 -> #3");
    EXPECT_EQ(state.tabs.count(kExtensionViewId), 0u);
    // Looked up anew, since the pointer taken above must not be used once the view is destroyed.
    EXPECT_EQ(views.view(2), nullptr);
    event("close 1");
    recorder->clear();
    event("go 2 https://b/");  // the kept environment outlives the empty table
    EXPECT_EQ(recorder->calls.front(), "create tab ctx=" + state.tab_context->folder() +
                                           " env=#2 ext=1 visible=1 bounds=0,72 1200x748 -> #4");
}

TEST_F(TabTable, ExtensionRequestsUseTheSmallestTab) {
    // Tab 5 becomes view #2 and tab 3 view #3, so the expected "#3 profile" shows that the
    // smallest id decides, not the age of the view.
    event("go 5 https://a/");
    event("go 3 https://b/");
    recorder->clear();
    event("ext");
    EXPECT_EQ(recorder->calls.front(), "#3 profile");
}

TEST_F(TabTable, ExtensionRequestFailuresReachThePageOnce) {
    // The hidden view for the extensions cannot be made, so there is nothing that could answer,
    // and the page gets no message either.
    views.fail_creations = 1;
    event("ext");
    EXPECT_TRUE(page_calls().empty()) << "no extension view, no answer";
    views.failing_operations.insert("profile");
    // The one failed creation is used up, so the hidden view is made this time and the request
    // fails at its profile. That produces exactly one notice.
    event("install");
    EXPECT_EQ(page_calls(), Calls{R"(receive(["notice","Erweiterungen nicht verfügbar"]))"});
}

}  // namespace
}  // namespace veska::host
