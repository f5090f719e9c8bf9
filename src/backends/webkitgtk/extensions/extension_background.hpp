#pragma once
// One extension's background: a hidden web view in the tab context (so in its sandbox), never
// placed in the window, showing only pages of its own extension's origin. It has a
// user-content manager of its own: none of the tab views' scripts, no ipc script and no message
// handler of the host's, so nothing in it can reach the host; its one handler is the
// extension's bridge (extension_bridge.hpp). It runs from construction to destruction.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/unpacked/background_page.hpp"
#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::webkitgtk {

class ExtensionBackground {
  public:
    // The manifest must have a background.
    ExtensionBackground(WebKitWebContext* context, const extensions::Manifest& manifest,
                        const extensions::Launch& launch, const extensions::ApiData& api);
    ~ExtensionBackground();
    ExtensionBackground(const ExtensionBackground&) = delete;
    ExtensionBackground& operator=(const ExtensionBackground&) = delete;

    WebKitWebView* view() const { return WEBKIT_WEB_VIEW(view_.get()); }
    WebKitUserContentManager* content() const { return content_.get(); }

  private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);

    std::string origin_;  // chrome-extension://<id>/
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<GtkWidget> view_;
    std::vector<SignalConnection> signals_;
};

}  // namespace veska::webkitgtk
