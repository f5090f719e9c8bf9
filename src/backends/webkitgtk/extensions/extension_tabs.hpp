#pragma once
// The extensions' tab interfaces on WebKitGTK: tabs, scripting and webNavigation over the
// host's tabs (contract/extension_tabs.hpp). The host keeps the tabs; this part runs what the
// backgrounds ask for in the tabs' views (scripts and styles in the extension's own world,
// messages to its content scripts), tells the backgrounds of the host's tab news, and reads
// the steps of each tab's navigations from its view for webNavigation. Only the top frame of a
// tab is reached: WebKitGTK's script calls name no other frame.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/extension_tabs.hpp"
#include "extensions/runtime/registered_scripts.hpp"
#include "extensions/runtime/tab_access.hpp"
#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::webkitgtk {

class ExtensionBridge;

class ExtensionTabs : public webview::TabListener,
                      public std::enable_shared_from_this<ExtensionTabs> {
  public:
    // The answer to a request, as the bridge sends it: answer_value or answer_error text.
    using Reply = std::function<void(std::string)>;

    struct Client {
        std::string id;
        std::shared_ptr<const extensions::Manifest> manifest;
        std::string folder;
        std::string world;       // its content-script world
        std::string api_script;  // its content scripts' interfaces
        ExtensionBridge* bridge = nullptr;
    };

    ~ExtensionTabs() override;

    void attach(std::weak_ptr<webview::TabHost> host) { host_ = std::move(host); }
    // The tab views' shared manager, for the scripts the backgrounds register, and the Web
    // profile's folder, where those that persist are kept.
    void serve(WebKitUserContentManager* manager, std::filesystem::path web_data_folder) {
        manager_ = GObjectPtr<WebKitUserContentManager>(manager, add_ref);
        web_data_folder_ = std::move(web_data_folder);
    }
    // An extension applied: its kept registered scripts come back.
    void add(Client client);
    // It is withdrawn; its kept scripts stay for its next application.
    void remove(const std::string& id);
    // It was removed or installed anew: its kept scripts go.
    void forget_scripts(const std::string& id);

    // A request of the extension's background.
    void handle(const std::string& id, extensions::TabRequest request, Reply reply);
    // The tab of a content script's document, known by the token of its world.
    void find_tab(const std::string& id, const std::string& token,
                  std::function<void(std::optional<webview::TabFacts>)> done);

    // The host's id of the tab that shows this view, if one does (webRequest's tabId).
    std::optional<std::uint32_t> tab_of_view(WebKitWebView* view);

    void tab_created(const webview::TabFacts& tab) override;
    void tab_updated(const webview::TabFacts& tab, webview::TabChange change) override;
    void tab_activated(std::uint32_t id, std::uint32_t previous) override;
    void tab_removed(std::uint32_t id) override;

    enum class Step { Before, Committed, DomContentLoaded, Completed, Error };
    void navigation(std::uint32_t tab, Step step, const std::string& url, const std::string& error);

  private:
    // A content script a background registered, as added to the manager.
    struct Added {
        std::string id;
        nlohmann::json description;
        std::vector<WebKitUserScript*> scripts;
        std::vector<WebKitUserStyleSheet*> sheets;
        bool persist = true;
    };
    struct Entry {
        Client client;
        extensions::TabAccess access;
        std::vector<Added> registered;
    };
    void register_scripts(Entry& entry, const nlohmann::json& list, Reply reply);
    void keep_scripts(const Entry& entry);
    void unregister(Added& added);
    std::optional<webview::TabFacts> facts(std::uint32_t id);
    std::optional<webview::TabFacts> active();
    WebKitWebView* engine_view(std::uint32_t id);
    void tell(const Entry& entry, const std::string& name, const nlohmann::json& args);
    void inject(const Entry& entry, const extensions::Injection& injection, bool v2, Reply reply);
    void send_message(const Entry& entry, const nlohmann::json& argument, Reply reply);
    void connect(const Entry& entry, const nlohmann::json& argument, Reply reply);
    static nlohmann::json sender_of_background(const Entry& entry);
    void watch_navigation(std::uint32_t tab);

    std::weak_ptr<webview::TabHost> host_;
    GObjectPtr<WebKitUserContentManager> manager_;
    std::filesystem::path web_data_folder_;  // empty: nothing is kept
    std::map<std::string, Entry> entries_;
    struct Creation {
        std::string id;
        Reply reply;
    };
    std::deque<Creation> creating_;
    std::map<std::string, std::uint32_t> tokens_;  // documents whose tab is known
};

}  // namespace veska::webkitgtk
