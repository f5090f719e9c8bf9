#pragma once
// Request blocking on WebKitGTK. Requests are decided in the web processes by our web-process
// extension (webprocess/): blocked subresources are redirected to a scheme this process answers
// with an empty 204, blocked main-document navigations are refused here, and every blocked
// request is reported to its view, which hands it to the portable request handler.

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "platform/status.hpp"
#include "webview/webview.hpp"

namespace veska::gtk {

// Call right after the tab context is created, before any view exists in it: loads the
// web-process extension and registers the scheme that answers blocked requests.
void setup_request_blocking(WebKitWebContext* context);

// The request filter of one tab view; owned by the view object and released with it.
class ViewRequestFilter {
  public:
    explicit ViewRequestFilter(WebKitWebView* view);
    ~ViewRequestFilter();
    ViewRequestFilter(const ViewRequestFilter&) = delete;
    ViewRequestFilter& operator=(const ViewRequestFilter&) = delete;

    // Records a pattern. The web process applies the full decision to every request, so the
    // patterns only document what reaches the handler.
    Status add_pattern(std::string_view pattern);
    // Turns filtering on for this view's pages: blocked requests from now on reach handler,
    // while flag is on.
    Status set_handler(webview::RequestHandler handler, std::shared_ptr<webview::BlockerFlag> flag);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace veska::gtk
