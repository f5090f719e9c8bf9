/*
 * Turns the component's accelerator-key event into the contract's values. key_press condenses an
 * event into a key with its modifiers, and component_key_allowed looks such a press up in the key
 * table. refuse_component_key switches off the component's own action for one event, while
 * AcceleratorKeyEvent offers the event piece by piece.
 */
#include "backends/webview2/input/key_event.hpp"

namespace veska::webview2 {

Expected<webview::KeyEventKind> AcceleratorKeyEvent::kind() {
    COREWEBVIEW2_KEY_EVENT_KIND kind{};
    if (const HRESULT result = args_->get_KeyEventKind(&kind); FAILED(result))
        return com_error(result, "no key event kind");
    switch (kind) {
        case COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN:
            return webview::KeyEventKind::KeyDown;
        case COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP:
            return webview::KeyEventKind::KeyUp;
        case COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN:
            return webview::KeyEventKind::SystemKeyDown;
        case COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP:
            return webview::KeyEventKind::SystemKeyUp;
    }
    // Reached when the value is none of the four kinds above.
    return kFailed;
}

Expected<std::uint32_t> AcceleratorKeyEvent::virtual_key() {
    UINT key = 0;
    if (const HRESULT result = args_->get_VirtualKey(&key); FAILED(result))
        return com_error(result, "no virtual key");
    return static_cast<std::uint32_t>(key);
}

Status AcceleratorKeyEvent::set_handled(bool handled) {
    const HRESULT result = args_->put_Handled(handled ? TRUE : FALSE);
    // Recorded after the component has accepted it, so handled() gives the last value that took
    // effect.
    if (SUCCEEDED(result))
        handled_ = handled;
    return status_of(result);
}

std::optional<webview::KeyPress> key_press(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind{};
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)))
        return std::nullopt;
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
        kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
        return std::nullopt;
    // GetKeyState sets the top bit of its 16-bit result while a key is down, which makes it
    // negative. A key that is toggled but released gives 1 and does not count.
    return webview::KeyPress{static_cast<std::uint32_t>(key), GetKeyState(VK_CONTROL) < 0,
                             GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0};
}

// An action at either stage is enough. Outside a tab the table is not consulted.
bool component_key_allowed(const webview::KeyPress& press, bool tab) {
    return tab && (webview::browser_action(press, webview::KeyStage::BeforePage) !=
                       webview::BrowserAction::None ||
                   webview::browser_action(press, webview::KeyStage::PageUnused) !=
                       webview::BrowserAction::None);
}

bool key_repeated(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    // A status that cannot be read counts as a first press.
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    return SUCCEEDED(args->get_PhysicalKeyStatus(&status)) && status.WasKeyDown;
}

void refuse_component_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs> event(args);
    // Where the event lacks this interface, nothing changes and the component keeps its default.
    if (auto second = query<ICoreWebView2AcceleratorKeyPressedEventArgs2>(event))
        second->put_IsBrowserAcceleratorKeyEnabled(FALSE);
}

}  // namespace veska::webview2
