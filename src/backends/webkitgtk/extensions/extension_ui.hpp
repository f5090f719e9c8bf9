#pragma once
// What the installed extensions show in the browser: each one's toolbar action (title, badge,
// icon, popup; extensions/runtime/action_state.hpp), its items in the tabs' context menus
// (extensions/runtime/menu_items.hpp) and its pages over the window (its popup, its options
// page; one at a time, extension_page_view.hpp). The extensions' calls arrive through their
// bridges' hook; what the chrome shows goes to the host as host events:
//   "actionstate 0 <JSON>" an action's state changed (or the list was asked for)
//   "actionopen 0 <id>"    its popup opened
//   "actionclosed 0 <id>"  the open page closed by itself (Escape, the focus left, window.close)
//   "extoptions 0 <id>"    the extension asked for its options page (runtime.openOptionsPage)
// The host decides where a page opens and when it closes.

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/event_loop.hpp"
#include "contract/webview.hpp"
#include "extensions/runtime/action_state.hpp"
#include "extensions/runtime/menu_items.hpp"
#include "extensions/unpacked/background_page.hpp"

namespace veska::webkitgtk {

class ExtensionBridge;
class ExtensionPageView;
class MainWindow;

class ExtensionUi {
  public:
    // background: the extension's background view, or null while it has none.
    using Backgrounds = std::function<WebKitWebView*(std::string_view id)>;
    ExtensionUi(WebKitWebContext* context, Backgrounds backgrounds);
    ~ExtensionUi();

    void set_proxy(platform::EventProxy proxy) { proxy_ = std::move(proxy); }

    // From now on the extension's calls reach this (through the bridge's hook); until remove.
    void add(const std::string& id, const std::string& name, const std::string& folder,
             std::shared_ptr<const extensions::Manifest> manifest, const extensions::ApiData& api,
             ExtensionBridge& bridge);
    void remove(const std::string& id);
    // Tells the host every action again.
    void post_all();

    // The user clicked the extension's action: its popup opens at anchor, or without one its
    // background hears onClicked with the tab (JSON). An action that is disabled does nothing.
    Status click_action(const std::string& id, MainWindow& window, const webview::Rect& anchor,
                        const std::string& tab);
    Status open_options(const std::string& id, MainWindow& window, const webview::Rect& room);
    void close_page();
    // Whether view is the extension's page shown now.
    bool shows_page(std::string_view id, WebKitWebView* view) const;

    // The items for a context menu: per extension that has any, its name and its items.
    struct MenuGroup {
        std::string id;
        std::string name;
        std::vector<extensions::ShownItem> items;
    };
    std::vector<MenuGroup> menu(const extensions::MenuContext& context) const;
    // An item was chosen: its extension's background hears contextMenus.onClicked.
    void menu_clicked(const std::string& id, const std::string& item,
                      const extensions::MenuContext& context, const std::string& tab);

  private:
    struct Extension {
        std::string name;
        std::string folder;
        std::shared_ptr<const extensions::Manifest> manifest;
        extensions::ApiData api;
        ExtensionBridge* bridge = nullptr;
        extensions::ActionState action;
        extensions::MenuItems menus;
    };

    std::optional<std::string> answer(const std::string& id, std::string_view text, bool content);
    std::string read_icon(const Extension& extension, const std::string& path) const;
    void post_action(const std::string& id, const Extension& extension);
    void call_background(const std::string& id, const char* function, const std::string& text);
    Status open_page(const std::string& id, int kind, const std::string& path, MainWindow& window,
                     const webview::Rect& anchor);

    GObjectPtr<WebKitWebContext> context_;
    Backgrounds backgrounds_;
    platform::EventProxy proxy_;
    std::map<std::string, Extension> extensions_;
    std::vector<std::string> order_;  // as installed
    std::unique_ptr<ExtensionPageView> page_;
    std::string page_owner_;
    std::shared_ptr<ExtensionUi*> self_;
};

}  // namespace veska::webkitgtk
