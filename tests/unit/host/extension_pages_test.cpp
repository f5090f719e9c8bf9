// The host's part in extensions' pages: where a popup is asked for (beside the panel at its
// row's height), with which tab, that a second click on the same action closes it, which
// events close it (the panel closing, the window's size changing) and that a page closed by
// itself is forgotten without another call. Options pages open over the tab area.
#include <gtest/gtest.h>

#include "fake/host_fixture.hpp"

namespace veska::host {
namespace {

using Calls = std::vector<std::string>;

class ExtensionPages : public fake::HostFixture {};

TEST_F(ExtensionPages, ActionGoesToTheShownTabBesideThePanelAndASecondClickCloses) {
    event("go 1 https://a/");
    event("panel 340");
    recorder->clear();
    event("action 300 abc");
    // At 1200 x 820: the panel's left edge, the row's top.
    EXPECT_EQ(calls_of(2), Calls{"click_extension_action abc 860,300 340x0 tab 1"});
    event("actionopen 0 abc");
    recorder->clear();
    event("action 300 abc");
    EXPECT_EQ(calls_of(2), Calls{"close_extension_page"});
    // Closed: the next click opens again; a row above the bar's edge is held below it.
    recorder->clear();
    event("action 10 abc");
    EXPECT_EQ(calls_of(2), Calls{"click_extension_action abc 860,72 340x0 tab 1"});
    // Another extension's action closes the first page.
    event("actionopen 0 abc");
    recorder->clear();
    event("action 300 other");
    EXPECT_EQ(calls_of(2),
              (Calls{"close_extension_page", "click_extension_action other 860,300 340x0 tab 1"}));
}

TEST_F(ExtensionPages, WithoutATabTheHiddenExtensionViewReachesTheProfile) {
    event("action 300 abc");
    EXPECT_EQ(recorder->calls.back(), "#2 click_extension_action abc 860,300 340x0 tab 0");
    recorder->clear();
    event("action 300 ");
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ExtensionPages, ThePanelClosingAndANewWindowSizeCloseTheOpenPage) {
    event("go 1 https://a/");
    const struct {
        const char* what;
        std::function<void()> close;
    } cases[] = {
        {"panel 0", [this] { event("panel 0"); }},
        {"resized", [this] { window_event(platform::Event::Kind::Resized); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        event("actionopen 0 abc");
        recorder->clear();
        c.close();
        EXPECT_EQ(calls_of(2).front(), "close_extension_page");
        // Nothing is open any more: no second close.
        recorder->clear();
        c.close();
        for (const auto& call : calls_of(2))
            EXPECT_NE(call, "close_extension_page");
    }
    // A page that closed by itself is forgotten: the panel closing calls nothing.
    event("actionopen 0 abc");
    event("actionclosed 0 other");  // not the open one: still open
    event("actionclosed 0 abc");
    recorder->clear();
    event("panel 0");
    for (const auto& call : calls_of(2))
        EXPECT_NE(call, "close_extension_page");
}

TEST_F(ExtensionPages, OptionsOpenOverTheTabAreaFromThePageAndTheExtension) {
    event("go 1 https://a/");
    recorder->clear();
    event("options 0 abc");
    EXPECT_EQ(calls_of(2), Calls{"open_extension_options abc 0,72 1200x748"});
    event("panel 340");
    recorder->clear();
    event("extoptions 0 abc");
    // The open options page closes first; the panel narrows the room.
    EXPECT_EQ(calls_of(2),
              (Calls{"close_extension_page", "open_extension_options abc 0,72 860x748"}));
}

TEST_F(ExtensionPages, AnActionsStateGoesToThePageAsItCame) {
    event(R"(actionstate 0 {"id":"abc","badge":"<b>1</b>"})");
    EXPECT_EQ(page_calls(),
              Calls{R"(receive(["action","{\"id\":\"abc\",\"badge\":\"<b>1</b>\"}"]))"});
}

}  // namespace
}  // namespace veska::host
