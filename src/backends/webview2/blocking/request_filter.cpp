/*
 * Blocks a view's requests while the shared flag is on. install() registers the URL patterns and a
 * handler that answers a blocked request itself, so it does not reach the network. WebSockets go
 * another way, through the blocked-URL list of the DevTools protocol. The request handler reads
 * the flag each time, whereas the list has to be sent again when the flag changes, which a watcher
 * on the flag does.
 */
#include "backends/webview2/blocking/request_filter.hpp"

#include <string>
#include <utility>

#include "filter/blocked_answer.hpp"
#include "filter/request_decision.hpp"
#include "filter/url_patterns.hpp"

namespace veska::webview2 {
namespace {

// Joins the headers in the form CreateWebResourceResponse takes: one "name: value" per line, with
// CR LF between the lines and none after the last.
std::wstring blocked_headers() {
    std::string headers;
    for (const auto& [name, value] : filter::kBlockedAnswer.headers) {
        if (!headers.empty())
            headers += "\r\n";
        headers += std::string(name) + ": " + std::string(value);
    }
    return wide(headers);
}

// Builds the JSON parameters: patterns a and b give {"urls":["a","b"]}. With block false the list
// is empty, which lifts the blocking, since each call replaces the list before it.
std::wstring blocked_urls_call(bool block) {
    std::string params = R"({"urls":[)";
    if (block) {
        bool first = true;
        for (const auto& pattern : filter::socket_url_patterns()) {
            params += first ? "\"" : ",\"";
            params += pattern;  // host names, digits and "*:/.@-": nothing to escape
            params += '"';
            first = false;
        }
    }
    return wide(params + "]}");
}

}  // namespace

struct RequestFilter::Sockets {
    ComPtr<ICoreWebView2> view;
    // Told once when the DevTools session refuses a call: WebSockets would go unfiltered.
    std::shared_ptr<std::function<void()>> failed;

    void call(const wchar_t* method, const std::wstring& parameters) const {
        // The completion comes later and may outlive this object, so it captures the shared failed
        // and not the Sockets.
        auto done = handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
            [failed = failed](HRESULT result, LPCWSTR) -> HRESULT {
                if (FAILED(result) && *failed)
                    std::exchange(*failed, nullptr)();
                return S_OK;
            });
        // A call can be refused at once or in its completion; both paths share the same function,
        // so whichever comes first reports.
        if (FAILED(view->CallDevToolsProtocolMethod(method, parameters.c_str(), done.Get())) &&
            *failed)
            std::exchange(*failed, nullptr)();
    }
    void apply(bool block) const { call(L"Network.setBlockedURLs", blocked_urls_call(block)); }
};

Expected<std::unique_ptr<RequestFilter>> RequestFilter::install(
    const ComPtr<ICoreWebView2>& view, const ComPtr<ICoreWebView2Environment>& environment,
    std::shared_ptr<webview::BlockerFlag> flag, webview::RequestFilterHandlers handlers) {
    if (!view || !environment || !flag)
        return kInvalidState;
    // Null when the installed runtime lacks this interface. With it the filter also covers
    // requests from shared and service workers; otherwise the older call registers the same
    // patterns.
    const auto with_kinds = query<ICoreWebView2_22>(view);
    for (const auto& pattern : filter::request_patterns()) {
        const auto text = wide(pattern);
        const HRESULT added = with_kinds
                                  ? with_kinds->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                        text.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                                  : view->AddWebResourceRequestedFilter(
                                        text.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (FAILED(added))
            return com_error(added, "a request pattern was refused");
    }

    auto failed = std::make_shared<std::function<void()>>(std::move(handlers.failed));
    auto on_request = handler<ICoreWebView2WebResourceRequestedEventHandler>(
        [flag, environment, headers = blocked_headers(), blocked = std::move(handlers.blocked)](
            ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            // Returning without setting a response lets the request go on as usual, here and when
            // should_block() says no.
            if (!args || !flag->on())
                return S_OK;
            ComPtr<ICoreWebView2WebResourceRequest> request;
            HRESULT result = args->get_Request(&request);
            if (FAILED(result) || !request)
                return FAILED(result) ? result : E_FAIL;
            CoString uri;
            if (FAILED(result = request->get_Uri(uri.out())))
                return result;
            if (!filter::should_block(uri.utf8()))
                return S_OK;
            const auto& answer = filter::kBlockedAnswer;
            ComPtr<ICoreWebView2WebResourceResponse> response;
            // The null stream means an answer without a body.
            result = environment->CreateWebResourceResponse(
                nullptr, answer.status, wide(answer.reason).c_str(), headers.c_str(), &response);
            if (FAILED(result) || !response)
                return FAILED(result) ? result : E_FAIL;
            if (FAILED(result = args->put_Response(response.Get())))
                return result;
            // Told only after the response has been set, so a request whose answer failed is not
            // reported as blocked.
            if (blocked)
                blocked();
            return S_OK;
        });
    EventRegistrationToken token;
    if (const HRESULT added = view->add_WebResourceRequested(on_request.Get(), &token);
        FAILED(added))
        return com_error(added, "no request handler");

    // WebSockets: the DevTools session's blocked URLs follow the flag.
    auto sockets = std::make_shared<Sockets>(Sockets{view, std::move(failed)});
    // Turns on the session's Network domain, to which the blocked-URL call belongs. With the flag
    // off no list is sent, as a new session blocks nothing.
    sockets->call(L"Network.enable", L"{}");
    if (flag->on())
        sockets->apply(true);
    // The flag is shared and may outlive this filter. The weak pointer keeps the watcher from
    // holding the view alive and makes it do nothing once the Sockets are gone.
    flag->watch([weak = std::weak_ptr<Sockets>(sockets)](bool on) {
        if (auto alive = weak.lock())
            alive->apply(on);
    });
    return std::unique_ptr<RequestFilter>(new RequestFilter(std::move(sockets)));
}

}  // namespace veska::webview2
