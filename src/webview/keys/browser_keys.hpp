#pragma once
// The keys and mouse buttons a tab's web view acts on by itself, as a browser does, and when:
// before the page sees the key (the page cannot keep it), or only once the page has left the key
// unused. The host's own shortcuts (Ctrl+D, H, J, L, T, W, Tab) come first of all, through the
// view's accelerator-key handlers; this table holds the rest.

#include <cstdint>

namespace veska::webview {

enum class KeyStage { BeforePage, PageUnused };

enum class BrowserAction {
    None,
    Reload,
    ReloadBypassingCache,
    Back,
    Forward,
    // A tab's own tools (not the chrome's): the find bar, the print dialog, stopping a load.
    Find,
    FindNext,
    FindPrevious,
    Print,
    Stop,
};

// A key press: the Windows virtual-key code of its unshifted key and the modifiers held.
struct KeyPress {
    std::uint32_t code = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// The action of a key press at a stage; None when the key is not the browser's there.
BrowserAction browser_action(const KeyPress& key, KeyStage stage);

// A mouse button as far as the browser acts on it: the side buttons that step through history
// (X11's buttons 8 and 9, Windows' XBUTTON1 and XBUTTON2).
enum class PointerButton { Other, Back, Forward };

// The action of pressing a mouse button, whatever keys are held. The page never sees these
// buttons (WebKit hands them on as no button at all), so the press is the browser's at once.
BrowserAction pointer_action(PointerButton button);

}  // namespace veska::webview
