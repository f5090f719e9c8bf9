/*
 * Reduces GDK key events to Windows virtual-key codes, and from these to browser actions and the
 * contract's accelerator-key answers. An event is first translated to the keyval its physical key
 * gives without modifiers, then the keyval is looked up by range or by case. Both browser_action()
 * and GtkAcceleratorKeyEvent take that path, so a shortcut and the event offered for the same
 * press agree on the code.
 */
#include "backends/webkitgtk/input/key_event.hpp"

namespace veska::webkitgtk {
namespace {

// Translates the hardware keycode with an empty modifier state but the event's own group, so the
// active layout still counts: on a US layout Shift+1 arrives as exclam, leaves as 1 and becomes
// code 49.
guint unshifted_keyval(const GdkEventKey& event) {
    guint keyval = 0;
    GdkDisplay* display = event.window ? gdk_window_get_display(event.window) : nullptr;
    GdkKeymap* keymap = gdk_keymap_get_for_display(display ? display : gdk_display_get_default());
    if (keymap && gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                                      static_cast<GdkModifierType>(0), event.group,
                                                      &keyval, nullptr, nullptr, nullptr)) {
        return keyval;
    }
    // Without a translation only letter case can be undone: A becomes a, while exclam stays exclam
    // and ends as 0.
    return gdk_keyval_to_lower(event.keyval);
}

}  // namespace

std::uint32_t windows_key_code(const GdkEventKey& event) {
    return windows_key_code(unshifted_keyval(event));
}

std::uint32_t windows_key_code(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return '0' + (keyval - GDK_KEY_0);
    // The keyvals run without gaps, so the offset carries over: F5 is 4 past F1 and gives 116.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return 112 + (keyval - GDK_KEY_F1);
    switch (keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_KP_Tab:
            return 9;
        case GDK_KEY_BackSpace:
            return 8;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return 13;
        case GDK_KEY_Escape:
            return 27;
        case GDK_KEY_space:
            return 32;
        case GDK_KEY_Page_Up:
            return 33;
        case GDK_KEY_Page_Down:
            return 34;
        case GDK_KEY_End:
            return 35;
        case GDK_KEY_Home:
            return 36;
        case GDK_KEY_Left:
            return 37;
        case GDK_KEY_Up:
            return 38;
        case GDK_KEY_Right:
            return 39;
        case GDK_KEY_Down:
            return 40;
        case GDK_KEY_Insert:
            return 45;
        case GDK_KEY_Delete:
            return 46;
        case GDK_KEY_Back:
            return 166;
        case GDK_KEY_Forward:
            return 167;
        // Punctuation, lone modifiers and the keypad's digits end here.
        default:
            return 0;
    }
}

webview::BrowserAction browser_action(const GdkEventKey& event, webview::KeyStage stage) {
    // A shortcut acts on the press alone; letting the release through would run it twice.
    if (event.type != GDK_KEY_PRESS)
        return webview::BrowserAction::None;
    return webview::browser_action(
        {windows_key_code(event), (event.state & GDK_CONTROL_MASK) != 0,
         (event.state & GDK_SHIFT_MASK) != 0, (event.state & GDK_MOD1_MASK) != 0},
        stage);
}

Expected<webview::KeyEventKind> GtkAcceleratorKeyEvent::kind() {
    // As on Windows, a key held with Alt is a system key.
    const bool alt = (event_.state & GDK_MOD1_MASK) != 0;
    if (event_.type == GDK_KEY_PRESS) {
        return alt ? webview::KeyEventKind::SystemKeyDown : webview::KeyEventKind::KeyDown;
    }
    if (event_.type == GDK_KEY_RELEASE) {
        return alt ? webview::KeyEventKind::SystemKeyUp : webview::KeyEventKind::KeyUp;
    }
    // Any other event type is neither down nor up, so the caller gets a failure and not a guessed
    // kind.
    return kFailed;
}

Expected<std::uint32_t> GtkAcceleratorKeyEvent::virtual_key() {
    return windows_key_code(event_);
}

}  // namespace veska::webkitgtk
