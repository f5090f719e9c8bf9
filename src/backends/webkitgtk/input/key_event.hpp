#pragma once
// Key presses of a web view as the contract's accelerator-key events.

#include <gtk/gtk.h>

#include <cstdint>

#include "contract/webview.hpp"
#include "webview/keys/browser_keys.hpp"

namespace veska::webkitgtk {

// The Windows virtual-key code of a keyval: letters 65-90 (either case), digits 48-57, F1-F24
// 112-135, Tab (also Shift+Tab's ISO_Left_Tab) 9, the common editing keys and the browser's
// Back 166 and Forward 167. 0 when unknown.
std::uint32_t windows_key_code(guint keyval);

// The same for a key press, taken from its unshifted key, so Shift or Caps Lock change nothing.
std::uint32_t windows_key_code(const GdkEventKey& event);

// The browser's action for a key press at a stage (webview/keys/browser_keys.hpp); None for a
// release.
webview::BrowserAction browser_action(const GdkEventKey& event, webview::KeyStage stage);

class GtkAcceleratorKeyEvent : public webview::AcceleratorKeyEvent {
  public:
    explicit GtkAcceleratorKeyEvent(const GdkEventKey& event) : event_(event) {}

    Expected<webview::KeyEventKind> kind() override;
    Expected<std::uint32_t> virtual_key() override;
    bool ctrl_down() override { return (event_.state & GDK_CONTROL_MASK) != 0; }
    bool shift_down() override { return (event_.state & GDK_SHIFT_MASK) != 0; }
    Status set_handled(bool handled) override {
        handled_ = handled;
        return {};
    }
    bool handled() const { return handled_; }

  private:
    const GdkEventKey& event_;
    bool handled_ = false;
};

}  // namespace veska::webkitgtk
