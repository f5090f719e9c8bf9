// The keys a tab acts on by itself, and when, and the rule that holds the keys typed right
// after a shortcut until the host and the chrome have acted on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "webview/keys/browser_keys.hpp"
#include "webview/keys/key_hold.hpp"

namespace veska::webview {
namespace {

// Reload, the browser's history keys and Escape (stop) act only once the page has left them
// unused; find, print and Alt+Left/Right before the page (an engine takes an arrow key with Alt
// as its own scroll key, so it never comes back unused); each with exactly its modifiers. Codes
// are Windows virtual-key codes of the unshifted key.
TEST(BrowserKeys, ActionsByKeyModifiersAndStage) {
    constexpr std::uint32_t kF3 = 114, kF5 = 116, kLeft = 37, kRight = 39, kEscape = 27;
    constexpr std::uint32_t kBack = 166, kForward = 167;
    using enum BrowserAction;
    struct Case {
        const char* what;
        KeyPress key;
        BrowserAction unused;         // at KeyStage::PageUnused
        BrowserAction before = None;  // at KeyStage::BeforePage
    };
    const Case cases[] = {
        {"F5", {kF5}, Reload},
        {"Ctrl+F5", {kF5, true}, ReloadBypassingCache},
        {"Shift+F5", {kF5, false, true}, ReloadBypassingCache},
        {"Ctrl+Shift+F5", {kF5, true, true}, ReloadBypassingCache},
        {"Alt+F5", {kF5, false, false, true}, None},
        {"Ctrl+R", {'R', true}, ReloadBypassingCache},
        {"Ctrl+Shift+R", {'R', true, true}, ReloadBypassingCache},
        {"R", {'R'}, None},
        {"Ctrl+Alt+R", {'R', true, false, true}, None},
        {"Alt+Left", {kLeft, false, false, true}, None, Back},
        {"Alt+Shift+Left", {kLeft, false, true, true}, None, Back},
        {"Ctrl+Alt+Left", {kLeft, true, false, true}, None},
        {"Left", {kLeft}, None},
        {"Alt+Right", {kRight, false, false, true}, None, Forward},
        {"Right", {kRight}, None},
        {"browser Back", {kBack}, Back},
        {"browser Forward with Ctrl", {kForward, true}, Forward},
        {"Ctrl+L", {'L', true}, None},
        {"Ctrl+F", {'F', true}, None, Find},
        {"Ctrl+Shift+F", {'F', true, true}, None},
        {"F", {'F'}, None},
        {"Ctrl+P", {'P', true}, None, Print},
        {"Ctrl+Alt+P", {'P', true, false, true}, None},
        {"F3", {kF3}, None, FindNext},
        {"Shift+F3", {kF3, false, true}, None, FindPrevious},
        {"Ctrl+F3", {kF3, true}, None},
        {"Escape", {kEscape}, Stop},
        {"Shift+Escape", {kEscape, false, true}, None},
        {"unknown key", {0, true}, None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browser_action(c.key, KeyStage::PageUnused), c.unused) << c.what;
        EXPECT_EQ(browser_action(c.key, KeyStage::BeforePage), c.before) << c.what;
    }
}

// The mouse's side buttons step through history; the others are the page's.
TEST(BrowserKeys, SideButtonsOfTheMouseStepThroughHistory) {
    EXPECT_EQ(pointer_action(PointerButton::Back), BrowserAction::Back);
    EXPECT_EQ(pointer_action(PointerButton::Forward), BrowserAction::Forward);
    EXPECT_EQ(pointer_action(PointerButton::Other), BrowserAction::None);
}

// The keys go once the host's queue is empty and every page call to the chrome has run, in
// whichever order those happen, or when the time runs out.
TEST(KeyHold, ReleasesWhenTheHostAndTheChromeHaveActed) {
    struct Step {
        enum { Hold, ScriptStarted, ScriptDone, Drained, Expired } kind;
        bool queue_idle = true;
        bool releases = false;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool holding_at_end;
    };
    const Case cases[] = {
        {"nothing held", {{Step::Drained, true, false}, {Step::ScriptDone, true, false}}, false},
        {"the queue runs empty with no page call",
         {{Step::Hold}, {Step::Drained, true, true}},
         false},
        {"a page call still runs when the queue is empty",
         {{Step::Hold},
          {Step::ScriptStarted},
          {Step::Drained, true, false},
          {Step::ScriptDone, true, true}},
         false},
        {"the call has run while events still wait",
         {{Step::Hold},
          {Step::ScriptStarted},
          {Step::ScriptDone, false, false},
          {Step::Drained, true, true}},
         false},
        {"two page calls",
         {{Step::Hold},
          {Step::ScriptStarted},
          {Step::ScriptStarted},
          {Step::ScriptDone, true, false},
          {Step::ScriptDone, true, true}},
         false},
        {"an answer that never comes",
         {{Step::Hold},
          {Step::ScriptStarted},
          {Step::Drained, true, false},
          {Step::Expired, true, true}},
         false},
        {"after the time ran out, the unanswered call holds nothing more",
         {{Step::Hold},
          {Step::ScriptStarted},
          {Step::Expired, true, true},
          {Step::Hold},
          {Step::Drained, true, true}},
         false},
        {"still waiting", {{Step::Hold}, {Step::Drained, false, false}}, true},
    };
    for (const auto& c : cases) {
        KeyHold hold;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            bool released = false;
            switch (step.kind) {
                case Step::Hold:
                    hold.hold();
                    EXPECT_TRUE(hold.holding()) << c.what;
                    continue;
                case Step::ScriptStarted:
                    hold.chrome_script_started();
                    continue;
                case Step::ScriptDone:
                    released = hold.chrome_script_done(step.queue_idle);
                    break;
                case Step::Drained:
                    released = hold.queue_drained(step.queue_idle);
                    break;
                case Step::Expired:
                    released = hold.expired();
                    break;
            }
            EXPECT_EQ(released, step.releases) << c.what << ", step " << i;
        }
        EXPECT_EQ(hold.holding(), c.holding_at_end) << c.what;
    }
}

}  // namespace
}  // namespace veska::webview
