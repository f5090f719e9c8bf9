#pragma once
// The UI-process side of extensions' webRequest listeners in the tab context. It keeps the
// listeners the backgrounds registered, tells every web process which requests to report
// (web_request_protocol.hpp), calls the listeners with each reported request and sends the
// web process the combined answer of the blocking ones. Responses are seen here, where WebKit
// reports a tab's resources (WebKitWebResource): onHeadersReceived and onResponseStarted when
// the response came, onCompleted and onErrorOccurred at the end, matched to the web process's
// reports by the tab and the address.
//
// Not seen: requests of other frames by their frame (every request carries the frameId of the
// top document), WebSocket handshakes, service-worker requests, and the Cookie, User-Agent and
// other headers libsoup adds after the web process has let the request go.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::webkitgtk {

class WebRequestHub {
  public:
    // Lives as long as the context's extension profile; kept on the context for the tab views.
    explicit WebRequestHub(WebKitWebContext* context);
    ~WebRequestHub();
    WebRequestHub(const WebRequestHub&) = delete;
    WebRequestHub& operator=(const WebRequestHub&) = delete;

    static WebRequestHub* of(WebKitWebContext* context);

    // The extension's background now runs in that view (null: none); its listeners so far are
    // forgotten, a new background registers its own.
    void set_background(const std::string& id, const extensions::Manifest& manifest,
                        WebKitWebView* background);
    void remove_extension(const std::string& id);

    // A registration from the extension's background: operation "add" or "remove" with the
    // listener's JSON. The bridge's answer text.
    std::string handle(const std::string& id, const std::string& operation,
                       const std::string& argument);

    // A tab view whose requests listeners may see.
    void watch_tab(WebKitWebView* view);
    // The host's id of a tab's view, for tabId; without it (or for a view the host does not
    // know yet) the hub's own numbers.
    using TabIds = std::function<std::optional<long long>(WebKitWebView*)>;
    void name_tabs(TabIds ids);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// For a tab view of any context: watched when its context has a hub.
void watch_web_requests(WebKitWebView* view);

}  // namespace veska::webkitgtk
