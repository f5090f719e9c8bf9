/*
 * Builds a web view that runs an extension's background page and keeps it on the extension's own
 * origin. The constructor prepares the content manager with script and message handler, then the
 * settings, the view and its signals, and loads the page last, so that all of it is in place when
 * the first document starts. Navigations are decided in on_decide_policy(), and the unasked end of
 * the web process is passed on to the owner's callback.
 */
#include "backends/webkitgtk/extensions/extension_background.hpp"

#include "backends/webkitgtk/extensions/extension_documents.hpp"
#include "backends/webkitgtk/extensions/granted_hosts.hpp"
#include "backends/webkitgtk/view/web_features.hpp"
#include "extensions/unpacked/extension_resources.hpp"

namespace veska::webkitgtk {

using extensions::background_path;
using extensions::background_script;
using extensions::extension_url;

ExtensionBackground::ExtensionBackground(WebKitWebContext* context,
                                         const extensions::Manifest& manifest,
                                         const extensions::Launch& launch,
                                         const extensions::ApiData& api)
    : origin_(extension_url(manifest.id, "")),
      content_(webkit_user_content_manager_new(), adopt_ref) {
    // The extension's interfaces before any script of its documents; the script checks the
    // origin itself, and the view goes nowhere else.
    WebKitUserScript* script = webkit_user_script_new(
        background_script(manifest, launch, api).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // The manager takes its own reference to the script, so ours is dropped right after.
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    // No world name means the page's own world, where the script above runs too.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), api.bridge.c_str(), nullptr);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "enable-javascript", TRUE,
        "enable-write-console-messages-to-stdout", FALSE, "enable-page-cache", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-media", FALSE, nullptr);
    enable_web_features(settings);
    // The context and the content manager can be given to a WebKit view only at construction,
    // hence g_object_new with properties. The new widget's reference is floating, and sink_ref
    // takes it over.
    view_ = sink_ref(GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", content_.get(), "settings",
                                             settings, nullptr)));
    g_object_unref(settings);
    allow_granted_hosts(view(), manifest);
    // Connected before the load, so that the first navigation is decided here as well.
    signals_.emplace_back(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    signals_.emplace_back(view_.get(), "web-process-terminated",
                          G_CALLBACK(on_web_process_terminated), this);
    webkit_web_view_load_uri(
        view(), extension_url(manifest.id, background_path(manifest.background)).c_str());
}

ExtensionBackground::~ExtensionBackground() {
    // Disconnected first: stopping the load and destroying the widget may emit signals, and their
    // handlers would use an object that is half gone.
    signals_.clear();
    webkit_web_view_stop_loading(view());
    // Ends the page and its scripts now, whoever else still holds the widget.
    gtk_widget_destroy(view_.get());
}

void ExtensionBackground::on_web_process_terminated(WebKitWebView*,
                                                    WebKitWebProcessTerminationReason reason,
                                                    gpointer self) {
    auto& background = *static_cast<ExtensionBackground*>(self);
    // Ended by Veska's own call: nothing to start again.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !background.terminated_)
        return;
    background.terminated_();
}

gboolean ExtensionBackground::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                               WebKitPolicyDecisionType type, gpointer self) {
    // TRUE tells WebKit that the decision was made here; FALSE leaves it to the default handling.
    return keep_to_origin(decision, type, static_cast<ExtensionBackground*>(self)->origin_);
}

}  // namespace veska::webkitgtk
