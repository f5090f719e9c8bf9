/*
 * Checks which views, addresses and keys are accepted, and how the events of a web view become
 * text messages for the host. Most tests build a handler set over a FakeEventSink, call its
 * members as a view would, and compare the sink's posted queue, so the order of messages counts as
 * well as their words. A tab's handlers are made with a number, which comes back in its title,
 * source, load and icon messages. Handlers that a kind of view does not use are expected to be
 * unset. Load progress and the chrome's navigation rule remember earlier calls, so their tests
 * depend on the sequence.
 */
#include "webview/handlers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fake/fake_platform.hpp"

namespace veska::webview {
namespace {

using fake::FakeEventSink;
using fake::FakeKeyEvent;

// A view's role is stated, never guessed: a tab made in the UI context would show sites without
// sandbox or request blocking, a chrome made in the tab context would share the sites' content.
TEST(ViewRoles, EachRoleIsMadeOnlyInItsOwnContext) {
    const struct {
        ViewRole role;
        ContextKind kind;
        bool made;
    } cases[] = {
        {ViewRole::Chrome, ContextKind::Ui, true},
        {ViewRole::Tab, ContextKind::Tabs, true},
        {ViewRole::ExtensionHost, ContextKind::Tabs, true},
        {ViewRole::Chrome, ContextKind::Tabs, false},
        {ViewRole::Tab, ContextKind::Ui, false},
        {ViewRole::ExtensionHost, ContextKind::Ui, false},
    };
    auto recorder = std::make_shared<fake::Recorder>();
    fake::FakeWebViewFactory views(recorder);
    fake::FakeWindow window;
    for (const auto& c : cases) {
        // The rule and the factory have to agree: a pair that role_fits rejects must also fail in
        // create, with kInvalidState instead of a view.
        EXPECT_EQ(role_fits(c.role, c.kind), c.made);
        ViewOptions options;
        options.role = c.role;
        options.parent = &window;
        options.context = views.create_context("folder", c.kind);
        const auto view = views.create(options, {});
        EXPECT_EQ(view.ok(), c.made)
            << static_cast<int>(c.role) << " in " << static_cast<int>(c.kind);
        if (!c.made) {
            EXPECT_EQ(view.error().code, kInvalidState.code);
        }
    }
}

TEST(TabNavigationRule, AllowsWebAddressesBlobAndBareAboutBlank) {
    const struct {
        const char* uri;
        bool allowed;
    } cases[] = {
        {"https://a.example/", true},
        {"http://a.example/", true},
        {"about:blank", true},
        {"blob:https://a.example/1", true},
        {"blob:", true},
        {"about:blank#x", false},
        {"about:blank?", false},
        {"about:blankx", false},
        {"HTTPS://a.example/", false},
        {"Http://a/", false},
        {"mailto:a@b.c", false},
        {"file:///etc/passwd", false},
        {"data:text/html,x", false},
        {"javascript:1", false},
        {"about:config", false},
        {"ftp://a/", false},
        {"", false},
        {"https:/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tab_navigation_allowed(c.uri), c.allowed) << c.uri;
}

TEST(UiNavigationRule, ShowsItsOwnPageOnceAndNothingElse) {
    UiNavigationRule rule;
    EXPECT_FALSE(rule.allow("https://a.example/"));
    // Without the comma that begins the data part the address is refused. Neither refusal uses up
    // the single permit, so the full address on the next line still passes, and only that success
    // closes the rule.
    EXPECT_FALSE(rule.allow("data:text/html;charset=utf-8;base64"));  // 35 bytes
    EXPECT_TRUE(rule.allow("data:text/html;charset=utf-8;base64,PGh0bWw+"));
    EXPECT_FALSE(rule.allow("data:text/html;charset=utf-8;base64,PGh0bWw+"));  // a reload
    EXPECT_FALSE(rule.allow("about:blank"));
}

TEST(UiHandlers, ForwardMessagesUnchangedAndRefuseWindowsSilently) {
    auto sink = std::make_shared<FakeEventSink>();
    auto handlers = ui_handlers(platform::EventProxy(sink));
    handlers.web_message("ready");
    handlers.web_message("");
    handlers.web_message("go 1 https://a/ b");
    // A refused window posts nothing, so the queue below holds just the three messages, the empty
    // one included.
    handlers.new_window("https://a/");
    EXPECT_EQ(sink->posted, (std::deque<std::string>{"ready", "", "go 1 https://a/ b"}));
    EXPECT_FALSE(handlers.title_changed);
    EXPECT_FALSE(handlers.content_loading);
}

TEST(TabHandlers, PostTitleSourceAndPopups) {
    auto sink = std::make_shared<FakeEventSink>();
    auto handlers = tab_handlers(platform::EventProxy(sink), 7);
    handlers.title_changed("");
    handlers.title_changed("A  \"b\"\n");
    handlers.content_loading();
    handlers.navigation_completed();
    handlers.new_window("https://a/");
    handlers.new_window("http://b/");
    // Popups follow a narrower rule than tab navigation: "about:blank" may be navigated to but
    // posts no popup, and neither does the upper-case scheme. Loading, completion and the separate
    // source handler all post the same "source 7".
    handlers.new_window("about:blank");
    handlers.new_window("HTTPS://c/");
    source_changed_handler(platform::EventProxy(sink), 7)();
    EXPECT_EQ(sink->posted,
              (std::deque<std::string>{"title 7 ", "title 7 A  \"b\"\n", "source 7", "source 7",
                                       "popup 0 https://a/", "popup 0 http://b/", "source 7"}));
    EXPECT_FALSE(handlers.web_message);
}

// The mouse's back and forward buttons over the chrome step through the active tab's history, as
// the page's own buttons do.
TEST(UiHandlers, HistoryStepsGoToTheHostAsThePagesWords) {
    auto sink = std::make_shared<FakeEventSink>();
    auto handlers = ui_handlers(platform::EventProxy(sink));
    handlers.history_step(HistoryStep::Back);
    handlers.history_step(HistoryStep::Forward);
    EXPECT_EQ(sink->posted, (std::deque<std::string>{"back", "forward"}));
    EXPECT_FALSE(handlers.load_progress);
    EXPECT_FALSE(handlers.icon_changed);
}

// A load tells the chrome its whole percent when it changes, and once that it is done; the
// component's many reports in between post nothing.
TEST(TabHandlers, LoadProgressPostsChangesOfTheWholePercentAndTheEnd) {
    struct Report {
        bool loading;
        double progress;
    };
    // A percent is posted only if it differs from the last one: 0.104 rounds to 10, already sent
    // for 0.1, so it is silent. The end clears that memory, which is why 0.5 is posted again in a
    // new load. 0.125 gives 12.5 and rounds up to 13. Not-a-number counts as 0 and must be caught
    // before the conversion, since converting it to an integer is undefined in C++.
    const struct {
        const char* what;
        std::vector<Report> reports;
        std::deque<std::string> posted;
    } cases[] = {
        {"a load from start to end",
         {{true, 0.1}, {true, 0.1}, {true, 0.104}, {true, 0.5}, {true, 1.0}, {false, 1.0}},
         {"load 7 10", "load 7 50", "load 7 100", "load 7 done"}},
        {"not loading at all", {{false, 0.0}, {false, 1.0}}, {}},
        {"the end told once",
         {{true, 0.3}, {false, 0.3}, {false, 1.0}},
         {"load 7 30", "load 7 done"}},
        {"a new load after the end starts again",
         {{true, 0.5}, {false, 1.0}, {true, 0.5}},
         {"load 7 50", "load 7 done", "load 7 50"}},
        {"estimates out of range or not a number",
         {{true, -1.0}, {true, 7.0}, {true, std::numeric_limits<double>::quiet_NaN()}},
         {"load 7 0", "load 7 100", "load 7 0"}},
        {"rounded to the nearest percent",
         {{true, 0.125}, {true, 0.994}},
         {"load 7 13", "load 7 99"}},
    };
    for (const auto& c : cases) {
        // The last percent lives in the handler set, so each case needs a fresh one.
        auto sink = std::make_shared<FakeEventSink>();
        auto handlers = tab_handlers(platform::EventProxy(sink), 7);
        for (const auto& report : c.reports)
            handlers.load_progress(report.loading, report.progress);
        EXPECT_EQ(sink->posted, c.posted) << c.what;
    }
}

// The icon goes as a PNG data: address, which is all the chrome draws; no icon as "".
TEST(TabHandlers, IconsArePostedAsPngDataAddresses) {
    auto sink = std::make_shared<FakeEventSink>();
    auto handlers = tab_handlers(platform::EventProxy(sink), 3);
    // These 8 bytes are the PNG signature; as two groups of three and a rest of two they encode to
    // 12 characters ending in one "=". An empty icon skips the data: prefix altogether.
    handlers.icon_changed(std::string("\x89PNG\r\n\x1a\n", 8));
    handlers.icon_changed("");
    EXPECT_EQ(sink->posted,
              (std::deque<std::string>{"icon 3 data:image/png;base64,iVBORw0KGgo=", "icon 3 "}));
    EXPECT_FALSE(handlers.history_step);
}

TEST(AcceleratorKeys, CatchesCtrlShortcutsOnKeyDownOnly) {
    // With Shift, 84 is posted as 1000, a value beyond the one-byte virtual-key codes, so it
    // cannot be mistaken for a key; 87 and 9 keep their own code with Shift.
    const struct {
        KeyEventKind kind;
        std::uint32_t key;
        bool ctrl;
        bool shift;
        const char* posted;  // null: nothing, key not handled
    } cases[] = {
        {KeyEventKind::KeyDown, 68, true, false, "key 68"},
        {KeyEventKind::KeyDown, 72, true, false, "key 72"},
        {KeyEventKind::KeyDown, 74, true, false, "key 74"},
        {KeyEventKind::KeyDown, 76, true, false, "key 76"},
        {KeyEventKind::KeyDown, 84, true, false, "key 84"},
        {KeyEventKind::KeyDown, 84, true, true, "key 1000"},
        {KeyEventKind::KeyDown, 87, true, true, "key 87"},
        {KeyEventKind::KeyDown, 9, true, true, "key 9"},
        {KeyEventKind::KeyDown, 68, false, false, nullptr},
        {KeyEventKind::KeyUp, 68, true, false, nullptr},
        {KeyEventKind::SystemKeyDown, 68, true, false, nullptr},
        {KeyEventKind::KeyDown, 82, true, false, nullptr},  // Ctrl+R stays the view's
        {KeyEventKind::KeyDown, 116, false, false, nullptr},
    };
    for (const auto& c : cases) {
        auto sink = std::make_shared<FakeEventSink>();
        auto handler = accelerator_key_handler(platform::EventProxy(sink));
        FakeKeyEvent event;
        event.kind_value = c.kind;
        event.key = c.key;
        event.ctrl = c.ctrl;
        event.shift = c.shift;
        EXPECT_TRUE(handler(event).ok());
        // The key is marked handled exactly when something is posted; otherwise it stays with the
        // view.
        EXPECT_EQ(event.handled, c.posted != nullptr) << c.key;
        if (c.posted) {
            EXPECT_EQ(sink->posted, std::deque<std::string>{c.posted});
        } else {
            EXPECT_TRUE(sink->posted.empty()) << c.key;
        }
    }
}

TEST(AcceleratorKeys, ReadFailuresPostNothing) {
    auto sink = std::make_shared<FakeEventSink>();
    auto handler = accelerator_key_handler(platform::EventProxy(sink));
    for (int failing = 0; failing < 3; ++failing) {
        FakeKeyEvent event;
        event.key = 84;
        event.fail_kind = failing == 0;
        event.fail_key = failing == 1;
        // Here reading succeeds and only the marking fails, yet nothing may be posted. So the
        // handler has to mark the key before it posts; the other way round, the host would act on
        // a key the view still keeps.
        event.fail_handled = failing == 2;
        EXPECT_FALSE(handler(event).ok());
    }
    EXPECT_TRUE(sink->posted.empty());
}

}  // namespace
}  // namespace veska::webview
