#include "backends/webkitgtk/extensions/extension_bridge.hpp"

#include <utility>

#include "backends/webkitgtk/extensions/extension_background.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/unpacked/extension_resources.hpp"

namespace veska::webkitgtk {

using extensions::answer_error;
using extensions::answer_value;
using extensions::BridgeRequest;

namespace {

// Watches held for one extension: pages left behind keep theirs until the next change, so the
// oldest are let go past this many.
constexpr std::size_t kMostWatchers = 256;

void reply_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

// One message on its way to the background and back.
struct Pending {
    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
};

void on_background_answer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    if (value && jsc_value_is_string(value)) {
        g_autofree char* text = jsc_value_to_string(value);
        reply_text(pending->reply, pending->context.get(), text);
    } else {
        // The background went away or its page has no receiver (still loading, or another page).
        reply_text(pending->reply, pending->context.get(), answer_error(extensions::kNoReceiver));
    }
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    webkit_script_message_reply_unref(pending->reply);
    delete pending;
}

}  // namespace

std::string ExtensionBridge::handler_name(std::string_view id) {
    return "veskaExtension_" + std::string(id);
}

ExtensionBridge::ExtensionBridge(std::string id, WebKitUserContentManager* tabs, std::string world,
                                 std::filesystem::path storage_file)
    : id_(std::move(id)),
      name_(handler_name(id_)),
      world_(std::move(world)),
      tabs_(tabs, add_ref),
      cancellable_(g_cancellable_new(), adopt_ref),
      storage_(std::move(storage_file)) {
    webkit_user_content_manager_register_script_message_handler_with_reply(
        tabs_.get(), name_.c_str(), world_.c_str());
    const auto signal = "script-message-with-reply-received::" + name_;
    content_signal_ =
        SignalConnection(tabs_.get(), signal.c_str(), G_CALLBACK(on_content_message), this);
}

ExtensionBridge::~ExtensionBridge() {
    attach(nullptr);
    g_cancellable_cancel(cancellable_.get());
    content_signal_.disconnect();
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        tabs_.get(), name_.c_str(), world_.c_str());
    for (auto& held : watchers_) {
        reply_text(held.reply, held.context.get(), answer_error("The extension was removed."));
        webkit_script_message_reply_unref(held.reply);
    }
}

void ExtensionBridge::attach(ExtensionBackground* background) {
    background_signal_.disconnect();
    background_ = background;
    if (!background)
        return;
    const auto signal = "script-message-with-reply-received::" + name_;
    background_signal_ = SignalConnection(background->content(), signal.c_str(),
                                          G_CALLBACK(on_background_message), this);
}

gboolean ExtensionBridge::on_content_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<ExtensionBridge*>(self)->handle(value, reply, true);
    return TRUE;
}

gboolean ExtensionBridge::on_background_message(WebKitUserContentManager*, JSCValue* value,
                                                WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<ExtensionBridge*>(self)->handle(value, reply, false);
    return TRUE;
}

void ExtensionBridge::handle(JSCValue* value, WebKitScriptMessageReply* reply, bool from_content) {
    JSCContext* context = jsc_value_get_context(value);
    std::optional<BridgeRequest> request;
    if (jsc_value_is_string(value)) {
        g_autofree char* text = jsc_value_to_string(value);
        request = extensions::parse_bridge_request(text);
    }
    if (!request) {
        reply_text(reply, context, answer_error("Invalid request."));
        return;
    }
    switch (request->kind) {
        case BridgeRequest::Kind::Message: {
            // Runtime messages of the background go to the extension's other pages, which
            // have no interfaces here; a content script's go to the background.
            if (!from_content || !background_) {
                reply_text(reply, context, answer_error(extensions::kNoReceiver));
                return;
            }
            const auto envelope = extensions::message_envelope(id_, *request, from_content,
                                                               extensions::extension_url(id_, ""));
            GVariantBuilder arguments;
            g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&arguments, "{sv}", "text",
                                  g_variant_new_string(envelope.c_str()));
            constexpr const char* body =
                "return typeof __veskaDeliver === 'function' ? __veskaDeliver(text) : null;";
            webkit_web_view_call_async_javascript_function(
                background_->view(), body, -1, g_variant_builder_end(&arguments), nullptr, nullptr,
                cancellable_.get(), on_background_answer,
                new Pending{webkit_script_message_reply_ref(reply),
                            GObjectPtr<JSCContext>(context, add_ref)});
            return;
        }
        case BridgeRequest::Kind::Storage: {
            const auto result =
                storage_.apply(request->area, request->operation, request->argument);
            reply_text(
                reply, context,
                result.error.empty() ? answer_value(result.value) : answer_error(result.error));
            if (!result.changes.empty()) {
                changes_.add(request->area, result.changes);
                answer_watchers();
            }
            return;
        }
        case BridgeRequest::Kind::Watch: {
            if (request->since < 0 || changes_.newer(request->since)) {
                reply_text(reply, context, answer_value(changes_.after(request->since)));
                return;
            }
            if (watchers_.size() >= kMostWatchers) {
                auto& oldest = watchers_.front();
                reply_text(oldest.reply, oldest.context.get(),
                           answer_value(changes_.after(oldest.since)));
                webkit_script_message_reply_unref(oldest.reply);
                watchers_.erase(watchers_.begin());
            }
            watchers_.push_back({webkit_script_message_reply_ref(reply),
                                 GObjectPtr<JSCContext>(context, add_ref), request->since});
            return;
        }
    }
}

void ExtensionBridge::answer_watchers() {
    auto held = std::exchange(watchers_, {});
    for (auto& watcher : held) {
        reply_text(watcher.reply, watcher.context.get(),
                   answer_value(changes_.after(watcher.since)));
        webkit_script_message_reply_unref(watcher.reply);
    }
}

}  // namespace veska::webkitgtk
