#pragma once
// The extension profile of the tab context. WebKitGTK has no browser extensions of its own, so
// this is that part of the component: unpacked extension folders, registered in the Web
// user-data folder, whose content scripts and style sheets apply in every tab view through the
// tab views' shared user-content manager, each extension's scripts in a script world of its own.
// Given the tab context, it also serves the extensions' files at chrome-extension://<id>/ and
// runs each extension's background in a hidden view of that context, from the start or the
// installation to the removal. Content scripts and backgrounds have chrome.runtime (messages
// from content scripts to the background, without ports), chrome.storage and chrome.i18n over
// one bridge per extension (extension_bridge.hpp); toolbar actions, their popups, options pages
// and context-menu items are extension_ui.hpp's; backgrounds also have declarativeNetRequest
// (extension_net_request.hpp), and tabs, scripting and webNavigation over the host's tabs
// (extension_tabs.hpp).

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "contract/webview.hpp"

namespace veska::webkitgtk {

class ExtensionUi;

class ExtensionProfile : public webview::Profile {
  public:
    // Applies the extensions registered in web_data_folder at once; their backgrounds start on
    // a later turn of the main loop. Without a context there are no backgrounds and no pages.
    ExtensionProfile(std::string web_data_folder, WebKitUserContentManager* tab_content_manager,
                     WebKitWebContext* tab_context = nullptr);
    ~ExtensionProfile() override;
    ExtensionProfile(const ExtensionProfile&) = delete;
    ExtensionProfile& operator=(const ExtensionProfile&) = delete;

    // Both complete later on the main loop, never inside the call.
    Status get_browser_extensions(
        std::function<void(Status, std::shared_ptr<webview::BrowserExtensionList>)> done) override;
    Status add_browser_extension(
        std::string_view folder,
        std::function<void(Status, std::shared_ptr<webview::BrowserExtension>)> done) override;
    // tabs, scripting and webNavigation over the host's tabs (extension_tabs.hpp).
    std::shared_ptr<webview::TabListener> attach_tabs(
        std::weak_ptr<webview::TabHost> host) override;

    // What the extensions show in the browser (actions, menu items, their pages); null
    // without a context.
    ExtensionUi* ui() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace veska::webkitgtk
