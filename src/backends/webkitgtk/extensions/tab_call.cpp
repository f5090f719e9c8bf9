/*
 * Runs a function body in a web view and hands its one answer to the caller's callback.
 * call_in_tab packs the string arguments into an a{sv} dictionary and starts the call with a heap
 * TabCall as its user data. on_tab_answer takes that TabCall back, reads the result or the error,
 * and calls done once.
 */
#include "backends/webkitgtk/extensions/tab_call.hpp"

#include <memory>

namespace veska::webkitgtk {

namespace {

// One call of a function body in a tab's view, until its answer: a string result, or the
// error's message.
struct TabCall {
    std::function<void(std::optional<std::string>, std::string)> done;
};

void on_tab_answer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<TabCall> call(static_cast<TabCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    std::optional<std::string> text;
    std::string failure;
    // A result that is not a string, undefined for one, leaves text empty without an error, so
    // done then gets none and an empty message.
    if (value && jsc_value_is_string(value)) {
        g_autofree char* chars = jsc_value_to_string(value);
        text = chars;
    }
    if (value)
        g_object_unref(value);
    if (error) {
        failure = error->message;
        g_error_free(error);
    }
    call->done(std::move(text), std::move(failure));
}

}  // namespace

void call_in_tab(WebKitWebView* view, const char* world, const std::string& body,
                 const std::vector<std::pair<const char*, std::string>>& arguments,
                 std::function<void(std::optional<std::string>, std::string)> done) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : arguments)
        g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value.c_str()));
    // The new TabCall belongs to on_tab_answer from here on, which frees it.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, g_variant_builder_end(&builder), world, nullptr, nullptr,
        on_tab_answer, new TabCall{std::move(done)});
}

}  // namespace veska::webkitgtk
