/*
 * Turns the filter callbacks of a view into loop events; each handler owns a clone of the proxy,
 * so neither relies on the caller's reference after the install call returns.
 */
#include "filter/request_filter.hpp"

#include <string>
#include <utility>

namespace veska::filter {

Status install_request_filter(webview::WebView& view, std::shared_ptr<webview::BlockerFlag> flag,
                              const platform::EventProxy& proxy, std::uint32_t id) {
    webview::RequestFilterHandlers handlers;
    handlers.blocked = [proxy = proxy.clone(), hit = "hit " + std::to_string(id)] {
        proxy.post(hit);
    };
    handlers.failed = [proxy = proxy.clone()] { proxy.post("fail"); };
    return view.add_request_filter(std::move(flag), std::move(handlers));
}

}  // namespace veska::filter
