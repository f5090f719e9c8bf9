#include "webview/keys/browser_keys.hpp"

namespace veska::webview {
namespace {

enum class Mod : std::uint8_t { No, Yes, Any };

struct Row {
    std::uint32_t code;  // Windows virtual-key code of the unshifted key
    Mod ctrl;
    Mod shift;
    Mod alt;
    KeyStage stage;
    BrowserAction action;
};

constexpr std::uint32_t kF5 = 116, kR = 'R', kLeft = 37, kRight = 39;
constexpr std::uint32_t kF = 'F', kP = 'P', kF3 = 114, kEscape = 27;
constexpr std::uint32_t kBrowserBack = 166, kBrowserForward = 167;

// Reload and the browser's own history keys: the page may use them first, as in other browsers.
constexpr Row kRows[] = {
    {kF5, Mod::No, Mod::No, Mod::No, KeyStage::PageUnused, BrowserAction::Reload},
    {kF5, Mod::Yes, Mod::Any, Mod::No, KeyStage::PageUnused, BrowserAction::ReloadBypassingCache},
    {kF5, Mod::No, Mod::Yes, Mod::No, KeyStage::PageUnused, BrowserAction::ReloadBypassingCache},
    {kR, Mod::Yes, Mod::Any, Mod::No, KeyStage::PageUnused, BrowserAction::ReloadBypassingCache},
    // Alt+Left and Alt+Right come before the page: an engine takes an arrow key with Alt as its
    // own (WebKit scrolls sideways with it, or counts it used when there is nothing to scroll),
    // so a page would never leave them unused.
    {kLeft, Mod::No, Mod::Any, Mod::Yes, KeyStage::BeforePage, BrowserAction::Back},
    {kRight, Mod::No, Mod::Any, Mod::Yes, KeyStage::BeforePage, BrowserAction::Forward},
    {kBrowserBack, Mod::Any, Mod::Any, Mod::Any, KeyStage::PageUnused, BrowserAction::Back},
    {kBrowserForward, Mod::Any, Mod::Any, Mod::Any, KeyStage::PageUnused, BrowserAction::Forward},
    // Find and print move the focus at once, so what is typed next lands in the find bar.
    {kF, Mod::Yes, Mod::No, Mod::No, KeyStage::BeforePage, BrowserAction::Find},
    {kP, Mod::Yes, Mod::No, Mod::No, KeyStage::BeforePage, BrowserAction::Print},
    {kF3, Mod::No, Mod::No, Mod::No, KeyStage::BeforePage, BrowserAction::FindNext},
    {kF3, Mod::No, Mod::Yes, Mod::No, KeyStage::BeforePage, BrowserAction::FindPrevious},
    {kEscape, Mod::No, Mod::No, Mod::No, KeyStage::PageUnused, BrowserAction::Stop},
};

bool matches(Mod mod, bool down) {
    return mod == Mod::Any || (mod == Mod::Yes) == down;
}

}  // namespace

BrowserAction pointer_action(PointerButton button) {
    switch (button) {
        case PointerButton::Back:
            return BrowserAction::Back;
        case PointerButton::Forward:
            return BrowserAction::Forward;
        case PointerButton::Other:
            break;
    }
    return BrowserAction::None;
}

BrowserAction browser_action(const KeyPress& key, KeyStage stage) {
    for (const auto& row : kRows) {
        if (row.stage == stage && row.code == key.code && matches(row.ctrl, key.ctrl) &&
            matches(row.shift, key.shift) && matches(row.alt, key.alt)) {
            return row.action;
        }
    }
    return BrowserAction::None;
}

}  // namespace veska::webview
