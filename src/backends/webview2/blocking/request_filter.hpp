#pragma once
// The ad blocker's network level on one WebView2 view. The coarse patterns of
// filter::request_patterns bring requests of every kind (service and shared workers' too, where
// the runtime has ICoreWebView2_22) to WebResourceRequested, which decides with
// filter::should_block and answers a blocked one with filter::kBlockedAnswer, synchronously.
// WebResourceRequested never sees WebSocket handshakes, so while the flag is on the view's
// DevTools session refuses filter::socket_url_patterns (Network.setBlockedURLs), and lets them
// go again when it is switched off. A DevTools call the view refuses makes the filter fail
// (RequestFilterHandlers::failed): the page then shows that the blocker does not work.

#include <memory>

#include "backends/webview2/com.hpp"
#include "contract/webview.hpp"

namespace veska::webview2 {

class RequestFilter {
  public:
    static Expected<std::unique_ptr<RequestFilter>> install(
        const ComPtr<ICoreWebView2>& view, const ComPtr<ICoreWebView2Environment>& environment,
        std::shared_ptr<webview::BlockerFlag> flag, webview::RequestFilterHandlers handlers);

  private:
    struct Sockets;
    explicit RequestFilter(std::shared_ptr<Sockets> sockets) : sockets_(std::move(sockets)) {}
    // Shared with the flag's watcher, which outlives the view.
    std::shared_ptr<Sockets> sockets_;
};

}  // namespace veska::webview2
