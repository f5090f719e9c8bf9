#include "platform/gtk/request_blocking.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "filter/request_decision.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/paths.hpp"
#include "platform/gtk/request_blocking_protocol.hpp"

namespace veska::gtk {
namespace {

constexpr char kRegistryKey[] = "veska-request-blocking";

// A blocked request as the portable handler sees it: the web process has already answered it.
class BlockedRequest : public webview::WebResourceRequest {
  public:
    explicit BlockedRequest(std::string uri) : uri_(std::move(uri)) {}
    Expected<std::string> uri() override { return uri_; }
    Status respond(const webview::WebResourceResponse&) override { return {}; }

  private:
    std::string uri_;
};

// The empty answer to every request of the blocking scheme.
void answer_blocked(WebKitURISchemeRequest* request, gpointer) {
    GObjectPtr<GInputStream> body(g_memory_input_stream_new(), adopt_ref);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), 0),
                                                 adopt_ref);
    webkit_uri_scheme_response_set_status(response.get(), 204, "No Content");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // fetch() and XMLHttpRequest from any origin see the 204 instead of a network error.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// The filters of one web context, kept on the context. It tells the web processes which pages
// to decide: at their start through the initialization data, afterwards by message.
struct ContextRegistry {
    WebKitWebContext* context = nullptr;  // owns the registry
    std::vector<ViewRequestFilter::State*> filters;
    std::vector<std::weak_ptr<webview::BlockerFlag>> watched;
    std::shared_ptr<ContextRegistry*> self = std::make_shared<ContextRegistry*>(this);

    GVariant* active_pages() const;
    void broadcast() const;
    void watch(const std::shared_ptr<webview::BlockerFlag>& flag);
};

struct ViewRequestFilter::State {
    WebKitWebView* view = nullptr;
    ContextRegistry* registry = nullptr;
    std::vector<std::string> patterns;
    webview::RequestHandler handler;
    std::shared_ptr<webview::BlockerFlag> flag;
    std::vector<SignalConnection> signals;

    bool active() const { return handler && flag && flag->on(); }
    void report(std::string uri);
};

namespace {

ContextRegistry* registry_of(WebKitWebContext* context) {
    return static_cast<ContextRegistry*>(g_object_get_data(G_OBJECT(context), kRegistryKey));
}

void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
    // Each new web process starts with the pages as they are now.
    const auto& registry = *static_cast<ContextRegistry*>(data);
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   registry.active_pages());
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), gtk::blocking::kBlockedMessage) != 0) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
        return TRUE;
    static_cast<ViewRequestFilter::State*>(data)->report(g_variant_get_string(parameters, nullptr));
    return TRUE;
}

// Main-document and frame navigations to blocked addresses are refused before any request is
// sent, which leaves the current document in place as an empty 204 would.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto& state = *static_cast<ViewRequestFilter::State*>(data);
    if (!state.active())
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !filter::should_block(uri))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    state.report(uri);
    return TRUE;
}

void on_page_id_changed(GObject*, GParamSpec*, gpointer data) {
    static_cast<ViewRequestFilter::State*>(data)->registry->broadcast();
}

}  // namespace

GVariant* ContextRegistry::active_pages() const {
    std::vector<guint64> pages;
    for (const auto* filter : filters) {
        if (filter->active())
            pages.push_back(webkit_web_view_get_page_id(filter->view));
    }
    return g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, pages.data(), pages.size(),
                                     sizeof(guint64));
}

void ContextRegistry::broadcast() const {
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(gtk::blocking::kActivePagesMessage, active_pages()));
}

void ContextRegistry::watch(const std::shared_ptr<webview::BlockerFlag>& flag) {
    const bool known =
        std::ranges::any_of(watched, [&](const auto& seen) { return seen.lock() == flag; });
    if (known)
        return;
    watched.push_back(flag);
    // The flag outlives the context in practice, but not necessarily: the watcher only reaches
    // the registry while it exists.
    flag->watch([weak = std::weak_ptr<ContextRegistry*>(self)](bool) {
        if (auto registry = weak.lock())
            (*registry)->broadcast();
    });
}

void ViewRequestFilter::State::report(std::string uri) {
    if (!active())
        return;
    BlockedRequest request(std::move(uri));
    ignore(handler(request));
}

void setup_request_blocking(WebKitWebContext* context) {
    if (registry_of(context))
        return;
    auto* registry = new ContextRegistry;
    registry->context = context;
    g_object_set_data_full(G_OBJECT(context), kRegistryKey, registry,
                           [](gpointer data) { delete static_cast<ContextRegistry*>(data); });

    const std::string directory = web_extensions_directory();
    webkit_web_context_set_web_extensions_directory(context, directory.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   registry->active_pages());
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions),
                     registry);

    webkit_web_context_register_uri_scheme(context, gtk::blocking::kScheme, answer_blocked, nullptr,
                                           nullptr);
    // Loads of the scheme from https pages and from fetch() must not be refused before they
    // reach the answer.
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, gtk::blocking::kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, gtk::blocking::kScheme);
}

ViewRequestFilter::ViewRequestFilter(WebKitWebView* view) : state_(std::make_unique<State>()) {
    state_->view = view;
    state_->registry = registry_of(webkit_web_view_get_context(view));
}

ViewRequestFilter::~ViewRequestFilter() {
    state_->signals.clear();
    if (auto* registry = state_->registry) {
        std::erase(registry->filters, state_.get());
        if (state_->active())
            registry->broadcast();
    }
}

Status ViewRequestFilter::add_pattern(std::string_view pattern) {
    if (!state_->registry)
        return kNotSupported;
    state_->patterns.emplace_back(pattern);
    return {};
}

Status ViewRequestFilter::set_handler(webview::RequestHandler handler,
                                      std::shared_ptr<webview::BlockerFlag> flag) {
    auto& state = *state_;
    // Without the web-process side (a context set up without it) nothing could be blocked.
    if (!state.registry)
        return kNotSupported;
    if (!handler || !flag)
        return kFailed;
    if (state.handler)
        return kInvalidState;  // one handler per view
    state.handler = std::move(handler);
    state.flag = std::move(flag);
    state.signals.emplace_back(state.view, "user-message-received", G_CALLBACK(on_user_message),
                               &state);
    state.signals.emplace_back(state.view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    state.signals.emplace_back(state.view, "notify::page-id", G_CALLBACK(on_page_id_changed),
                               &state);
    state.registry->filters.push_back(&state);
    state.registry->watch(state.flag);
    state.registry->broadcast();
    return {};
}

}  // namespace veska::gtk
