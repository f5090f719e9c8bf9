#pragma once
// An extension's toolbar action (chrome.action in Manifest V3, chrome.browserAction in V2): its
// title, badge, badge colour, icon, popup and whether it is enabled, from the manifest's
// defaults and then as the extension's calls set them; and the place of its popup. The values
// are the extension's own texts: whoever shows them shows them as text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/webview.hpp"

namespace veska::extensions {

// What a manifest asks for besides the action's state: the extension's pages the browser opens.
struct ExtensionPages {
    std::string popup;    // default_popup, relative; empty: none
    std::string options;  // options_ui.page or options_page, relative; empty: none
};

class ActionState {
  public:
    // From manifest.json's text (action, or browser_action for V2). No action: present() is
    // false and every call fails as the interface would be missing.
    ActionState(std::string_view manifest_text, std::string_view extension_name);

    bool present() const { return present_; }
    const std::string& popup() const { return popup_; }
    const std::string& options() const { return options_; }
    bool enabled() const { return enabled_; }
    // The icon file the manifest names (the size nearest above 32 pixels); empty: none.
    const std::string& default_icon() const { return default_icon_; }
    void set_icon(std::string data_address) { icon_ = std::move(data_address); }

    struct Result {
        std::string value = "null";  // JSON
        std::string error;           // non-empty: the call failed with this text
        bool changed = false;        // what the page shows changed
        std::string icon_path;       // setIcon with a path: the file to read (the caller's job)
    };
    // One call, operation as the interface names it ("setTitle", "getBadgeText", …), argument
    // its details object as JSON. Chromium's per-tab values (tabId) are not kept per tab: they
    // set the extension's one value.
    Result apply(std::string_view operation, std::string_view argument);

    // What the UI page shows, as compact JSON: {"id","title","badge","color","icon","popup",
    // "enabled","options"}.
    std::string page_json(std::string_view id) const;

  private:
    bool present_ = false;
    std::string name_;
    std::string default_title_;
    std::string title_;
    std::string badge_;
    std::vector<int> color_;  // r, g, b, a; empty: the page's own
    std::string popup_;
    std::string options_;
    std::string default_icon_;
    std::string icon_;  // data:image/png;base64,… or empty
    bool enabled_ = true;
};

// The pages of the manifest (popup, options), relative paths without a leading "/".
ExtensionPages extension_pages(std::string_view manifest_text);

// Chromium's bounds for a popup's size: 25 × 25 up to 800 × 600.
webview::Rect popup_size(std::uint32_t width, std::uint32_t height);

// Where a popup of that size lies in a window of that size: its right edge on the anchor's left
// edge, its top at the anchor's top, moved up and right as far as it must to stay inside the
// window below the chrome's bar; never larger than the room there.
webview::Rect popup_place(const webview::Rect& anchor, const webview::Rect& size,
                          std::uint32_t window_width, std::uint32_t window_height,
                          std::uint32_t bar_height);

}  // namespace veska::extensions
