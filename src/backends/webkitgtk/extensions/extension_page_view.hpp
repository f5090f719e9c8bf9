#pragma once
// One page of an extension that Veska shows over the window: its toolbar popup, or its options
// page. A web view in the tab context (so in its sandbox) with a user-content manager of its
// own (the extension's interfaces and its bridge, no ipc script, nothing of the tab views'),
// kept on its extension's origin. It stays transparent until its content is measured, then
// takes that size within Chromium's popup bounds at the place the core gives it
// (extensions/runtime/action_state.hpp). Escape, the keyboard focus going elsewhere and the
// page's own window.close() close it; so does its owner.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/webview.hpp"
#include "extensions/unpacked/background_page.hpp"

namespace veska::webkitgtk {

class ExtensionBridge;
class MainWindow;

class ExtensionPageView {
  public:
    enum class Kind { Popup, Options };

    // closed runs once, on a later turn of the main loop, when the view closes by itself.
    ExtensionPageView(Kind kind, WebKitWebContext* context, const extensions::Manifest& manifest,
                      const extensions::ApiData& api, ExtensionBridge& bridge, std::string path,
                      MainWindow& window, const webview::Rect& anchor,
                      std::function<void()> closed);
    ~ExtensionPageView();
    ExtensionPageView(const ExtensionPageView&) = delete;
    ExtensionPageView& operator=(const ExtensionPageView&) = delete;

    WebKitWebView* view() const { return WEBKIT_WEB_VIEW(view_.get()); }

  private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    void measure();
    void measured(std::uint32_t width, std::uint32_t height);
    void place(std::uint32_t width, std::uint32_t height);
    webview::Rect bounds(std::uint32_t width, std::uint32_t height) const;
    void close_later();

    Kind kind_;
    std::string origin_;  // chrome-extension://<id>/
    ExtensionBridge& bridge_;
    MainWindow& window_;
    webview::Rect anchor_;
    std::function<void()> closed_;
    bool shown_ = false;
    std::uint32_t width_ = 0, height_ = 0;  // the page's size as measured last
    int remeasures_left_ = 0;
    SourceId remeasure_;
    bool closing_ = false;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<GtkWidget> frame_;  // the card around the view, laid over the window
    GObjectPtr<GtkWidget> view_;
    GObjectPtr<GCancellable> cancellable_;
    std::vector<SignalConnection> signals_;
};

}  // namespace veska::webkitgtk
