#pragma once
// Request blocking on WebKitGTK. Requests are decided where WebKit lets an embedder see them:
// - subresources, in the web processes by our web-process module (webprocess/): a blocked one
//   is redirected to a scheme this process answers with filter::kBlockedAnswer, and reported
//   from there to its view;
// - main-document and frame navigations, here in decide-policy: refused, which keeps the
//   current document as an empty 204 would;
// - WebSocket handshakes, which pass every embedder hook: by a WebKit content blocker rule list
//   (filter/socket_rules.hpp) on the tab views' shared user-content manager, present while a
//   filtered view is active; the module reports each block that WebKit announces on the page's
//   console.
// A page whose web process has no working module answers no check: its view reports the filter
// as failed.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "contract/status.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

// Call right after the tab context and its shared user-content manager are created, before any
// view exists in them: loads the web-process module, registers the scheme that answers blocked
// requests and starts compiling the WebSocket rules (kept in folder, the context's data folder).
void setup_request_blocking(WebKitWebContext* context, WebKitUserContentManager* content,
                            const std::string& folder);

// Lets the navigations go that wait for rule lists, once none is being compiled any more (the
// WebSocket rules and the extensions' lists, extensions/extension_net_request.hpp).
void release_waiting_navigations(WebKitWebContext* context);

// The request filter of one tab view; owned by the view object and released with it.
class ViewRequestFilter {
  public:
    explicit ViewRequestFilter(WebKitWebView* view);
    ~ViewRequestFilter();
    ViewRequestFilter(const ViewRequestFilter&) = delete;
    ViewRequestFilter& operator=(const ViewRequestFilter&) = delete;

    // Turns filtering on for this view's pages while flag is on. Navigations wait until the
    // WebSocket rules are compiled (once per run, before the first tab's first load).
    Status install(std::shared_ptr<webview::BlockerFlag> flag,
                   webview::RequestFilterHandlers handlers);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace veska::webkitgtk
