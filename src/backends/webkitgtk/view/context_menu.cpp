/*
 * Rebuilds WebKit's proposed context menu by a rule that sees only ContextAction values, not
 * WebKit's items. Each proposed item is translated to such a value, the rule picks from the list,
 * and the menu is emptied and filled again from the picks. A pick names its item by position,
 * which ties the rule's answer back to WebKit's objects. Picks with a label of the browser's get a
 * new item, the others reuse WebKit's.
 */
#include "backends/webkitgtk/view/context_menu.hpp"

#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {
namespace {

using webview::ContextAction;

// Gives every item a value, Other where the browser has no name for it, so that the list of
// actions keeps the positions of the menu. Separators and submenus are settled before the stock
// action is looked at; a submenu is Other whatever its action.
ContextAction action_of(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item))
        return ContextAction::Separator;
    // A submenu (input methods, Unicode control characters, fonts) holds WebKit's own items.
    if (webkit_context_menu_item_get_submenu(item))
        return ContextAction::Other;
    switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
            return ContextAction::OpenLink;
        // WebKit speaks of new windows where the browser opens tabs; the image, frame, video and
        // audio items below are mapped the same way.
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            return ContextAction::OpenLinkInNewTab;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            return ContextAction::SaveLink;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
            return ContextAction::CopyLinkAddress;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            return ContextAction::OpenImageInNewTab;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            return ContextAction::SaveImage;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
            return ContextAction::CopyImage;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
            return ContextAction::CopyImageAddress;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
            return ContextAction::OpenFrameInNewTab;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
            return ContextAction::OpenVideoInNewTab;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return ContextAction::OpenAudioInNewTab;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
            return ContextAction::SaveVideo;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return ContextAction::SaveAudio;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
            return ContextAction::CopyVideoAddress;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
            return ContextAction::CopyAudioAddress;
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
            return ContextAction::Play;
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
            return ContextAction::Pause;
        case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
            return ContextAction::Fullscreen;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
            return ContextAction::Back;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
            return ContextAction::Forward;
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
            return ContextAction::Stop;
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            return ContextAction::Reload;
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
            return ContextAction::Cut;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            return ContextAction::Copy;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
            return ContextAction::Paste;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
            return ContextAction::PastePlainText;
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
            return ContextAction::Delete;
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            return ContextAction::SelectAll;
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
            return ContextAction::InsertEmoji;
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
            return ContextAction::SpellingGuess;
        default:
            // Checkable media toggles (their state would not carry over to a relabelled item),
            // spelling and font items, the inspector, items of WebKit's own without a stock
            // action ("Copy Link with Highlight"), and custom ones.
            return ContextAction::Other;
    }
}

// A stock item with the browser's label, enabled as WebKit proposed it (Copy without a
// selection is greyed out).
WebKitContextMenuItem* relabelled(WebKitContextMenuItem* proposed, const std::string& label) {
    // An existing item's label cannot be changed, so a new item is made from the same stock
    // action; WebKit still carries out the click.
    auto* item = webkit_context_menu_item_new_from_stock_action_with_label(
        webkit_context_menu_item_get_stock_action(proposed), label.c_str());
    // The new item has an action of its own, which does not know the state of the proposed one.
    // GAction can only report whether it is enabled; setting it needs a GSimpleAction, and that
    // type check also covers a null action.
    GAction* from = webkit_context_menu_item_get_gaction(proposed);
    GAction* to = webkit_context_menu_item_get_gaction(item);
    if (from && G_IS_SIMPLE_ACTION(to))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(to), g_action_get_enabled(from));
    // The new item's reference is floating; the menu takes it over when the item is appended, so
    // the caller has nothing to release.
    return item;
}

}  // namespace

bool shape_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit,
                        webview::MenuPlace place) {
    // Both lists run in step: for Back, a separator and Reload the positions are 0, 1 and 2, and a
    // pick with index 2 and no label puts WebKit's own Reload item back.
    std::vector<GObjectPtr<WebKitContextMenuItem>> proposed;
    std::vector<ContextAction> actions;
    for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
        // Emptying the menu below drops its references; without this one the items to be put back
        // could be gone by then.
        proposed.emplace_back(item, add_ref);
        actions.push_back(action_of(item));
    }
    // Without a hit test result the place counts as not editable.
    const bool editable = hit && webkit_hit_test_result_context_is_editable(hit);
    const auto shown = webview::context_menu(place, editable, actions);
    // Must come after the items are collected and before the first append, or the picks would be
    // mixed with the proposed items.
    webkit_context_menu_remove_all(menu);
    for (const auto& item : shown) {
        // Looked up for separators as well, so the index of every pick has to lie within proposed.
        auto* kept = proposed[item.index].get();
        if (item.separator) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        } else if (item.label.empty()) {
            webkit_context_menu_append(menu, kept);  // the menu takes a reference of its own
        } else {
            webkit_context_menu_append(menu, relabelled(kept, std::string(item.label)));
        }
    }
    // On false the menu has already been emptied.
    return !shown.empty();
}

}  // namespace veska::webkitgtk
