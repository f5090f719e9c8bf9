#pragma once
// Creates the contexts and the web views; owns what all views of the run share (downloads).

#include <memory>
#include <vector>

#include "backends/webkitgtk/rendering/chrome_painting.hpp"
#include "backends/webkitgtk/tools/downloads.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

class GtkWebContext;

class GtkWebViewFactory : public webview::WebViewFactory {
  public:
    void watch_downloads(std::function<void(const webview::DownloadReport&)> watcher) override {
        downloads_.set_watcher(std::move(watcher));
    }
    void watch_extensions(platform::EventProxy proxy) override { *extension_events_ = proxy; }
    std::shared_ptr<webview::WebContext> create_context(std::string folder,
                                                        webview::ContextKind kind) override;
    Expected<std::unique_ptr<webview::WebView>> create(const webview::ViewOptions& options,
                                                       webview::Handlers handlers) override;

  private:
    // Once the chrome has loaded, the tab context makes a spare tab view.
    void prepare_tab_contexts();

    Downloads downloads_;
    ChromePainting painting_;
    std::vector<std::weak_ptr<GtkWebContext>> tab_contexts_;
    // Given to the tab contexts' extension profiles.
    std::shared_ptr<platform::EventProxy> extension_events_ =
        std::make_shared<platform::EventProxy>();
};

}  // namespace veska::webkitgtk
