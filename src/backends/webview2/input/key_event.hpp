#pragma once
// The controller's AcceleratorKeyPressed as the contract's accelerator-key event, and which of
// the component's own browser keys act. The component raises the event before the page for
// keys with Ctrl or Alt held and for keys that type no character; the modifiers are the
// keyboard's state at this moment (GetKeyState).

#include "backends/webview2/com.hpp"
#include "contract/webview.hpp"
#include "webview/keys/browser_keys.hpp"

namespace veska::webview2 {

class AcceleratorKeyEvent : public webview::AcceleratorKeyEvent {
  public:
    explicit AcceleratorKeyEvent(ICoreWebView2AcceleratorKeyPressedEventArgs* args) : args_(args) {}

    Expected<webview::KeyEventKind> kind() override;
    Expected<std::uint32_t> virtual_key() override;
    bool ctrl_down() override { return GetKeyState(VK_CONTROL) < 0; }
    bool shift_down() override { return GetKeyState(VK_SHIFT) < 0; }
    Status set_handled(bool handled) override;
    bool handled() const { return handled_; }

  private:
    ICoreWebView2AcceleratorKeyPressedEventArgs* args_;
    bool handled_ = false;
};

// The press of a key-down event, or none for a release or an unreadable event.
std::optional<webview::KeyPress> key_press(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

// The browser keys the component acts on itself, after the page (reload, history, find, stop),
// are Veska's where its key table (webview/keys/browser_keys.hpp) names an action for the press
// at either stage, and in tabs only: every other key the component would take for itself (view
// source, save, caret browsing …) goes to the page alone.
bool component_key_allowed(const webview::KeyPress& press, bool tab);

// Whether a key-down is the keyboard's repetition of a key held down.
bool key_repeated(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

// Stops the component's own action for this key event; the page still gets the key.
void refuse_component_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

}  // namespace veska::webview2
