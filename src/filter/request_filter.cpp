#include "filter/request_filter.hpp"

#include <string>
#include <utility>

#include "filter/domain_list.hpp"
#include "filter/request_decision.hpp"

namespace veska::filter {
namespace {

// Empty, and never cached, so that switching the blocker off lets the real resource load.
const webview::WebResourceResponse kBlockResponse{204, "No Content", "Cache-Control: no-store"};

}  // namespace

Status install_request_filter(webview::WebView& view, std::shared_ptr<webview::BlockerFlag> flag,
                              const platform::EventProxy& proxy, std::uint32_t id) {
    for (const auto& pattern : request_patterns()) {
        if (const auto status = view.add_web_resource_requested_filter(pattern); !status) {
            return status;
        }
    }
    auto handler = [flag, proxy = proxy.clone(), id](webview::WebResourceRequest& request) {
        if (!flag->on())
            return Status::success();
        auto uri = request.uri();
        if (!uri)
            return uri.status();
        if (!should_block(*uri))
            return Status::success();
        if (const auto status = request.respond(kBlockResponse); !status)
            return status;
        proxy.post("hit " + std::to_string(id));
        return Status::success();
    };
    return view.add_web_resource_requested_handler(std::move(handler), std::move(flag));
}

}  // namespace veska::filter
