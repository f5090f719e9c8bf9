#pragma once
// The network level of the ad blocker on a tab web view.

#include <cstdint>
#include <memory>

#include "contract/event_loop.hpp"
#include "contract/status.hpp"
#include "contract/webview.hpp"

namespace veska::filter {

// Installs the request filter on a new tab web view: while the flag is on, the view blocks what
// should_block names and posts "hit <id>" once per blocked request. A filter that fails later
// (in WebKit, when a page shows that the web-process module is missing) posts "fail". Returns
// the view's error when the filter cannot be installed at all.
Status install_request_filter(webview::WebView& view, std::shared_ptr<webview::BlockerFlag> flag,
                              const platform::EventProxy& proxy, std::uint32_t id);

}  // namespace veska::filter
