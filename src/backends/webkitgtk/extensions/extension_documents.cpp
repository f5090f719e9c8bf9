/*
 * Runs a named function inside a web view's page and hands back its string result, and decides
 * which loads a view confined to one origin may make. The call is asynchronous: the callback
 * travels in a heap-allocated Call until WebKit reports the result. The policy part is independent
 * of it and keeps no state.
 */
#include "backends/webkitgtk/extensions/extension_documents.hpp"

#include <memory>
#include <utility>

namespace veska::webkitgtk {
namespace {

struct Call {
    std::function<void(std::optional<std::string>)> done;
};

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    std::optional<std::string> text;
    // A failed call, a null or any other non-string result leaves text empty, so done cannot tell
    // these cases apart.
    if (value && jsc_value_is_string(value)) {
        g_autofree char* chars = jsc_value_to_string(value);
        text = chars;
    }
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    call->done(std::move(text));
}

}  // namespace

void call_page_function(WebKitWebView* view, const char* function, const std::string& text,
                        GCancellable* cancellable,
                        std::function<void(std::optional<std::string>)> done) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    // The text travels as a named argument, not as part of the script source, so quotes or line
    // breaks in it need no escaping.
    g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(text.c_str()));
    // For a function named f the body is "return typeof f === 'function' ? f(text) : null;".
    // typeof does not throw on an undeclared name, so a page without the function yields null. The
    // name itself becomes source and must be a valid expression.
    const auto body = std::string("return typeof ") + function + " === 'function' ? " + function +
                      "(text) : null;";
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, g_variant_builder_end(&arguments), nullptr, nullptr, cancellable,
        on_answer, new Call{std::move(done)});
}

// TRUE tells WebKit the decision was made here; FALSE leaves it to WebKit's default handling. A
// navigation without a readable URI is refused.
gboolean keep_to_origin(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        std::string_view origin) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
            const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            // Its own pages, and frames of its origin's own empty documents.
            if (uri && (std::string_view(uri).starts_with(origin) ||
                        g_str_equal(uri, "about:blank") || g_str_equal(uri, "about:srcdoc")))
                return FALSE;
            break;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            break;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // Shown when WebKit can show it; an extension document never downloads.
            if (webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                return FALSE;
            break;
    }
    // Reached by each case that broke out above: other navigations, new windows and responses
    // WebKit cannot display.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace veska::webkitgtk
