#pragma once
// What a context menu offers, on every engine. The chrome's own page offers only editing in its
// text fields (cut, copy, paste, select all) and nothing elsewhere: its engine would offer to go
// back, stop or reload the chrome itself. A tab's menu keeps the items the browser can stand
// behind, in the chrome's German words ("Tab", never "Fenster": a new window opens as a tab), and
// drops everything else, the engine's items of its own included (their labels would be the
// engine's, in its language). The engine reports each proposed item as an action; it shows the
// items listed, in their order, with the labels given.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace veska::webview {

enum class ContextAction {
    Separator,
    OpenLink,
    OpenLinkInNewTab,
    SaveLink,
    CopyLinkAddress,
    OpenImageInNewTab,
    SaveImage,
    CopyImage,
    CopyImageAddress,
    OpenFrameInNewTab,
    OpenVideoInNewTab,
    OpenAudioInNewTab,
    SaveVideo,
    SaveAudio,
    CopyVideoAddress,
    CopyAudioAddress,
    Play,
    Pause,
    Fullscreen,
    Back,
    Forward,
    Stop,
    Reload,
    Cut,
    Copy,
    Paste,
    PastePlainText,
    Delete,
    SelectAll,
    InsertEmoji,
    SpellingGuess,  // labelled with the proposed word itself
    Other,          // anything else the engine offers (submenus, its own items, media toggles)
};

enum class MenuPlace { Chrome, Tab };

struct ContextItem {
    std::size_t index = 0;   // of the proposed item, whose action the engine runs
    std::string_view label;  // empty: the engine's own label (a separator, a spelling guess)
    bool separator = false;
};

// The items to show of those proposed, in their order. Separators stand only between shown
// items, never two in a row. Empty: show no menu.
std::vector<ContextItem> context_menu(MenuPlace place, bool editable,
                                      std::span<const ContextAction> proposed);

// The German label of an action a tab's menu keeps; empty for those it drops.
std::string_view context_label(ContextAction action);

}  // namespace veska::webview
