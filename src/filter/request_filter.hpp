#pragma once
// The network level of the ad blocker: URL patterns and the request handler of a tab web view.

#include <cstdint>
#include <memory>

#include "platform/event_loop.hpp"
#include "platform/status.hpp"
#include "webview/webview.hpp"

namespace veska::filter {

// Registers the 140 patterns and the request handler on a new tab web view. Returns the error of
// the first call that failed; the remaining ones are then not made. The handler answers blocked
// requests with an empty 204 and posts "hit <id>" once per blocked request.
Status install_request_filter(webview::WebView& view, std::shared_ptr<webview::BlockerFlag> flag,
                              const platform::EventProxy& proxy, std::uint32_t id);

}  // namespace veska::filter
