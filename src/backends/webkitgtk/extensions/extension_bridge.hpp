#pragma once
// The bridge of one extension: a script message handler with replies, registered in the
// extension's own content-script world of the tab views' user-content manager and in its
// background's own user-content manager, nowhere else. A page's own scripts run in the page's
// world, where the handler does not exist, so nothing of theirs reaches it; another extension
// has a handler of another name in another world. Requests (extensions/runtime/) are answered
// here: runtime messages and ports of content scripts go to the background and its answers
// come back, storage is this extension's own, and storage changes go to every script that
// listens. The background's tab requests go to the tab interfaces (extension_tabs.hpp), which
// also tell a content script's messages and ports their tab.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/webkitgtk/extensions/background_services.hpp"
#include "backends/webkitgtk/extensions/extension_cookies.hpp"
#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/extension_tabs.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/extension_storage.hpp"
#include "extensions/runtime/storage_changes.hpp"
#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::webkitgtk {

class ExtensionBackground;
class ExtensionTabs;

class ExtensionBridge {
  public:
    // world: the extension's content-script world in the tab views' manager.
    ExtensionBridge(std::string id, WebKitUserContentManager* tabs, std::string world,
                    std::filesystem::path storage_file);
    ~ExtensionBridge();
    ExtensionBridge(const ExtensionBridge&) = delete;
    ExtensionBridge& operator=(const ExtensionBridge&) = delete;

    // The handler's name, one per extension.
    static std::string handler_name(std::string_view id);

    // The background that hears runtime messages from now on (registered on its manager by the
    // background itself); null: none. The background must outlive the attachment.
    void attach(ExtensionBackground* background);

    // Requests the bridge does not answer itself (the toolbar action, menu items, the options
    // page): the hook gets the request's text and whether a content script asked, and gives
    // the whole answer, or nothing when the request is not one of its.
    using Hook = std::function<std::optional<std::string>(std::string_view text, bool content)>;
    void set_hook(Hook hook) { hook_ = std::move(hook); }

    // An extension page Veska shows (popup, options), whose scripts ask as the background's do
    // and whose runtime messages go to the background. Until detach_page, view and manager
    // must live.
    void attach_page(WebKitWebView* view, WebKitUserContentManager* manager);
    void detach_page(WebKitWebView* view);
    // The tab context's cookies for the background's cookies.getAll, seen through the
    // extension's host permissions; without this call cookies.getAll fails.
    void offer_cookies(WebKitCookieManager* cookies, std::vector<extensions::MatchPattern> hosts) {
        cookies_ = std::make_unique<ExtensionCookies>(cookies, std::move(hosts));
    }
    // What the manifest grants the background: alarms and native messaging
    // (background_services.hpp). The alarms are kept in alarms_file; restore: those of the last
    // run go on.
    void grant(const extensions::Manifest& manifest, std::filesystem::path alarms_file,
               bool restore);
    // Answers the background's webRequest registrations (operation, listener JSON) from now on.
    using WebRequestHandler = std::function<std::string(const std::string&, const std::string&)>;
    void set_web_request_handler(WebRequestHandler handler) { web_request_ = std::move(handler); }
    // Answers the background's declarativeNetRequest calls: operation, argument (JSON), and
    // the function that takes the answer ({value} or {error}), now or later.
    using NetRequestHandler =
        std::function<void(const std::string& operation, const std::string& argument,
                           std::function<void(std::string)> answer)>;
    void set_net_request_handler(NetRequestHandler handler) { net_request_ = std::move(handler); }
    // The tab interfaces (extension_tabs.hpp) that answer the background's tab requests and
    // give content scripts' messages their tab.
    void serve_tabs(std::shared_ptr<ExtensionTabs> tabs) { tab_interfaces_ = std::move(tabs); }
    // News of the tabs for the background: {"name": event, "args": [...]}.
    void tell_background(const std::string& text);
    // A port the background opens to a content script (tabs.connect): its number, and its end
    // when nobody there listens.
    long long open_port();
    void end_port(long long id) { ports_.erase(id); }

    // Removes the extension's stored data (its removal).
    void erase_storage() { storage_.erase(); }

  private:
    struct Held {
        WebKitScriptMessageReply* reply;
        GObjectPtr<JSCContext> context;
        long long since;
    };

    // A port between a content script and the background. What the background posts waits
    // here until the content script's held receive takes it.
    struct Port {
        std::vector<std::string> to_content;  // JSON messages
        bool closed = false;
        std::string error;  // why it closed, when it never connected
        std::optional<Held> receiver;
    };

    static gboolean on_content_message(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_background_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer self);
    struct Page {
        ExtensionBridge* bridge;
        WebKitWebView* view;
        SignalConnection signal;
    };
    static gboolean on_page_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer page);
    // page: the extension page that asked, if one did.
    void handle(JSCValue* value, WebKitScriptMessageReply* reply, bool from_content,
                const Page* page = nullptr);
    // The tab of a content script's request (its token), then the request.
    void with_tab(const std::string& token,
                  std::function<void(std::optional<webview::TabFacts>)> go);
    void answer_watchers();
    void handle_port(const extensions::BridgeRequest& request, WebKitScriptMessageReply* reply,
                     JSCContext* context, bool from_content);
    void answer_receiver(long long id);
    void close_port(long long id, std::string error);
    // Calls the background page's function of that name with the text; done gets its string
    // result, or nothing.
    void call_background(const char* function, const std::string& text,
                         std::function<void(std::optional<std::string>)> done);
    void call_view(WebKitWebView* view, const char* function, const std::string& text,
                   std::function<void(std::optional<std::string>)> done);

    std::string id_;
    std::string name_;
    std::string world_;
    GObjectPtr<WebKitUserContentManager> tabs_;
    SignalConnection content_signal_;
    ExtensionBackground* background_ = nullptr;
    SignalConnection background_signal_;
    GObjectPtr<GCancellable> cancellable_;  // the background's pending answers
    extensions::ExtensionStorage storage_;
    extensions::StorageChanges changes_;
    std::vector<Held> watchers_;
    std::map<long long, Port> ports_;
    long long next_port_ = 0;
    Hook hook_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::unique_ptr<ExtensionCookies> cookies_;
    WebRequestHandler web_request_;
    NetRequestHandler net_request_;
    std::shared_ptr<ExtensionTabs> tab_interfaces_;
    std::optional<webview::TabFacts> connect_tab_;  // the tab of the port being connected
    std::shared_ptr<ExtensionBridge*> self_;  // for answers that come after the bridge is gone
    std::unique_ptr<BackgroundServices> services_;
};

}  // namespace veska::webkitgtk
