#pragma once
// One extension's background: a hidden web view in the tab context (so in its sandbox), never
// placed in the window, showing only pages of its own extension's origin. It has a
// user-content manager of its own: none of the tab views' scripts, no ipc script and no message
// handler of the host's, so nothing in it can reach the host; its one handler is the
// extension's bridge (extension_bridge.hpp). It runs from construction to destruction.

#include <webkit2/webkit2.h>

#include <functional>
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

    // Told when the page's web process ended unasked (killed, crashed); the background is dead
    // then and may be started anew. Never called inside the destructor.
    void on_terminated(std::function<void()> terminated) { terminated_ = std::move(terminated); }

  private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);

    std::string origin_;  // chrome-extension://<id>/
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<GtkWidget> view_;
    std::vector<SignalConnection> signals_;
    std::function<void()> terminated_;
};

}  // namespace veska::webkitgtk
