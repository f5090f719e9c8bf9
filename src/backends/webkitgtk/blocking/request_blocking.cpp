#include "backends/webkitgtk/blocking/request_blocking.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "backends/webkitgtk/app/paths.hpp"
#include "backends/webkitgtk/blocking/request_blocking_protocol.hpp"
#include "backends/webkitgtk/extensions/extension_net_request.hpp"
#include "backends/webkitgtk/gobject_ptr.hpp"
#include "filter/blocked_answer.hpp"
#include "filter/request_decision.hpp"
#include "filter/socket_rules.hpp"

namespace veska::webkitgtk {
namespace {

constexpr char kRegistryKey[] = "veska-request-blocking";
constexpr char kSocketRulesId[] = "veska-websockets";

// The answer to every request of the blocking scheme.
void answer_blocked(WebKitURISchemeRequest* request, gpointer) {
    const auto& answer = filter::kBlockedAnswer;
    GObjectPtr<GInputStream> body(g_memory_input_stream_new(), adopt_ref);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), 0),
                                                 adopt_ref);
    const std::string reason(answer.reason);
    webkit_uri_scheme_response_set_status(response.get(), answer.status, reason.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// The filters of one web context, kept on the context. It tells the web processes which pages
// to decide (at their start through the initialization data, afterwards by message) and keeps
// the WebSocket rules on the shared user-content manager while any of those pages is active.
struct ContextRegistry {
    enum class Rules { Compiling, Ready, Failed };

    WebKitWebContext* context = nullptr;          // owns the registry
    WebKitUserContentManager* content = nullptr;  // the tab views' shared manager
    std::vector<ViewRequestFilter::State*> filters;
    std::vector<std::weak_ptr<webview::BlockerFlag>> watched;
    Rules rules = Rules::Compiling;
    GObjectPtr<WebKitUserContentFilterStore> store;
    WebKitUserContentFilter* socket_rules = nullptr;  // owned once compiled
    bool rules_added = false;
    std::shared_ptr<ContextRegistry*> self = std::make_shared<ContextRegistry*>(this);

    ~ContextRegistry();
    bool any_active() const;
    GVariant* active_pages() const;
    void update();
    void watch(const std::shared_ptr<webview::BlockerFlag>& flag);
    void rules_done(WebKitUserContentFilter* compiled);
};

struct ViewRequestFilter::State {
    WebKitWebView* view = nullptr;
    ContextRegistry* registry = nullptr;
    webview::RequestFilterHandlers handlers;
    std::shared_ptr<webview::BlockerFlag> flag;
    std::vector<SignalConnection> signals;
    // Navigations that wait for the WebSocket rules; each holds a reference.
    std::vector<WebKitPolicyDecision*> held;
    // Cancelled with the filter, so that a late check answer finds nothing.
    GObjectPtr<GCancellable> checks{g_cancellable_new(), adopt_ref};
    bool installed = false;

    bool active() const { return installed && flag->on(); }
    void blocked() const {
        if (handlers.blocked)
            handlers.blocked();
    }
    void failed() {
        if (handlers.failed)
            std::exchange(handlers.failed, nullptr)();
    }
    void release_held(bool use);
    void check_module();
};

namespace {

ContextRegistry* registry_of(WebKitWebContext* context) {
    return static_cast<ContextRegistry*>(g_object_get_data(G_OBJECT(context), kRegistryKey));
}

// What a new web process starts with: the active pages and the extensions' request rules.
GVariant* initialization_data(WebKitWebContext* context, const ContextRegistry& registry) {
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE(blocking::kInitType));
    g_variant_builder_add(&data, "{sv}", blocking::kInitPages, registry.active_pages());
    g_variant_builder_add(&data, "{sv}", blocking::kInitNetRequest,
                          g_variant_new_string(NetRequestRules::web_process_text(context)));
    return g_variant_builder_end(&data);
}

void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
    // Each new web process starts with the pages and rules as they are now.
    const auto& registry = *static_cast<ContextRegistry*>(data);
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, initialization_data(context, registry));
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), blocking::kBlockedMessage) != 0)
        return FALSE;
    auto& state = *static_cast<ViewRequestFilter::State*>(data);
    // The web process decided; a report that crossed a switch to off still was a blocked load.
    state.blocked();
    return TRUE;
}

// Main-document and frame navigations to blocked addresses are refused before any request is
// sent. While the WebSocket rules are still compiling, every navigation waits for them.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto& state = *static_cast<ViewRequestFilter::State*>(data);
    const bool lists = NetRequestRules::compiling(state.registry->context);
    if (!state.active()) {
        if (!lists)
            return FALSE;
        // Extensions' rules apply with the ad blocker off too.
        state.held.push_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
        return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && filter::should_block(uri)) {
        webkit_policy_decision_ignore(decision);
        state.blocked();
        return TRUE;
    }
    if (state.registry->rules != ContextRegistry::Rules::Compiling && !lists)
        return FALSE;
    state.held.push_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED)
        static_cast<ViewRequestFilter::State*>(data)->check_module();
}

void on_page_id_changed(GObject*, GParamSpec*, gpointer data) {
    static_cast<ViewRequestFilter::State*>(data)->registry->update();
}

void on_check_answered(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (reply)
        g_object_unref(reply);
    // Only a page that has no handler for the check lacks the module; a process that died or
    // a filter that is gone (cancelled) says nothing about it.
    const bool missing = error && error->domain == WEBKIT_USER_MESSAGE_ERROR &&
                         error->code == WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE;
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error)
        g_error_free(error);
    if (missing && !cancelled)
        static_cast<ViewRequestFilter::State*>(data)->failed();
}

void on_rules_saved(GObject* store, GAsyncResult* result, gpointer data) {
    auto* weak = static_cast<std::weak_ptr<ContextRegistry*>*>(data);
    WebKitUserContentFilter* compiled = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, nullptr);
    if (auto registry = weak->lock()) {
        (*registry)->rules_done(compiled);
    } else if (compiled) {
        webkit_user_content_filter_unref(compiled);
    }
    delete weak;
}

}  // namespace

ContextRegistry::~ContextRegistry() {
    if (socket_rules)
        webkit_user_content_filter_unref(socket_rules);
}

bool ContextRegistry::any_active() const {
    return std::ranges::any_of(filters, [](const auto* filter) { return filter->active(); });
}

GVariant* ContextRegistry::active_pages() const {
    std::vector<guint64> pages;
    for (const auto* filter : filters) {
        if (filter->active())
            pages.push_back(webkit_web_view_get_page_id(filter->view));
    }
    return g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, pages.data(), pages.size(),
                                     sizeof(guint64));
}

void ContextRegistry::update() {
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(blocking::kActivePagesMessage, active_pages()));
    const bool wanted = rules == Rules::Ready && any_active();
    if (wanted == rules_added)
        return;
    if (wanted) {
        webkit_user_content_manager_add_filter(content, socket_rules);
    } else {
        webkit_user_content_manager_remove_filter_by_id(content, kSocketRulesId);
    }
    rules_added = wanted;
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
            (*registry)->update();
    });
}

void ContextRegistry::rules_done(WebKitUserContentFilter* compiled) {
    socket_rules = compiled;
    rules = compiled ? Rules::Ready : Rules::Failed;
    update();
    // Copied first: a navigation let go may end in a view's teardown.
    const auto waiting = filters;
    const bool lists = NetRequestRules::compiling(context);
    for (auto* filter : waiting) {
        if (!compiled)
            filter->failed();
        if (!lists)
            filter->release_held(true);
    }
}

void release_waiting_navigations(WebKitWebContext* context) {
    auto* registry = registry_of(context);
    if (!registry || registry->rules == ContextRegistry::Rules::Compiling)
        return;
    const auto waiting = registry->filters;
    for (auto* filter : waiting)
        filter->release_held(true);
}

void ViewRequestFilter::State::release_held(bool use) {
    for (auto* decision : std::exchange(held, {})) {
        if (use) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        g_object_unref(decision);
    }
}

void ViewRequestFilter::State::check_module() {
    webkit_web_view_send_message_to_page(view,
                                         webkit_user_message_new(blocking::kCheckMessage, nullptr),
                                         checks.get(), on_check_answered, this);
}

void setup_request_blocking(WebKitWebContext* context, WebKitUserContentManager* content,
                            const std::string& folder) {
    if (registry_of(context))
        return;
    auto* registry = new ContextRegistry;
    registry->context = context;
    registry->content = content;
    g_object_set_data_full(G_OBJECT(context), kRegistryKey, registry,
                           [](gpointer data) { delete static_cast<ContextRegistry*>(data); });

    const std::string directory = web_extensions_directory();
    webkit_web_context_set_web_extensions_directory(context, directory.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, initialization_data(context, *registry));
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions),
                     registry);

    webkit_web_context_register_uri_scheme(context, blocking::kScheme, answer_blocked, nullptr,
                                           nullptr);
    // Loads of the scheme from https pages and from fetch() must not be refused before they
    // reach the answer.
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, blocking::kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, blocking::kScheme);

    // Compiled anew at every start, so the rules always match this program's list.
    g_autofree char* path = g_build_filename(folder.c_str(), "content-filters", nullptr);
    registry->store = GObjectPtr<WebKitUserContentFilterStore>(
        webkit_user_content_filter_store_new(path), adopt_ref);
    const std::string rules = filter::socket_rule_list();
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(registry->store.get(), kSocketRulesId, source, nullptr,
                                          on_rules_saved,
                                          new std::weak_ptr<ContextRegistry*>(registry->self));
    g_bytes_unref(source);
}

ViewRequestFilter::ViewRequestFilter(WebKitWebView* view) : state_(std::make_unique<State>()) {
    state_->view = view;
    state_->registry = registry_of(webkit_web_view_get_context(view));
}

ViewRequestFilter::~ViewRequestFilter() {
    auto& state = *state_;
    g_cancellable_cancel(state.checks.get());
    state.signals.clear();
    state.release_held(false);
    if (auto* registry = state.registry) {
        const bool was_active = state.active();
        std::erase(registry->filters, &state);
        if (was_active)
            registry->update();
    }
}

Status ViewRequestFilter::install(std::shared_ptr<webview::BlockerFlag> flag,
                                  webview::RequestFilterHandlers handlers) {
    auto& state = *state_;
    // Without the web-process side (a context set up without it) nothing could be blocked.
    if (!state.registry)
        return kNotSupported;
    if (!flag)
        return kFailed;
    if (state.installed)
        return kInvalidState;  // one filter per view
    state.installed = true;
    state.handlers = std::move(handlers);
    state.flag = std::move(flag);
    state.signals.emplace_back(state.view, "user-message-received", G_CALLBACK(on_user_message),
                               &state);
    state.signals.emplace_back(state.view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    state.signals.emplace_back(state.view, "load-changed", G_CALLBACK(on_load_changed), &state);
    state.signals.emplace_back(state.view, "notify::page-id", G_CALLBACK(on_page_id_changed),
                               &state);
    state.registry->filters.push_back(&state);
    state.registry->watch(state.flag);
    state.registry->update();
    // A rule list that did not compile leaves WebSockets unfiltered: the page is told.
    if (state.registry->rules == ContextRegistry::Rules::Failed)
        state.failed();
    return {};
}

}  // namespace veska::webkitgtk
