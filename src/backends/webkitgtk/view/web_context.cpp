/*
 * Builds a context's WebKit objects the first time state() is called and hands the same
 * ContextState to every later caller. Each kind gets storage in its own folder and download
 * watching. Tab contexts also get the sandbox, icons, request blocking, the ipc script and the
 * extension profile, all in place before a view can use the context.
 */
#include "backends/webkitgtk/view/web_context.hpp"

#include "backends/webkitgtk/tools/downloads.hpp"
#include "webview/pages/ipc_script.hpp"

#include "backends/webkitgtk/blocking/request_blocking.hpp"
#include "backends/webkitgtk/extensions/extension_profile.hpp"
#include "backends/webkitgtk/extensions/extension_ui.hpp"

namespace veska::webkitgtk {

void add_ipc_script(WebKitUserContentManager* manager) {
    // Runs at document start, ahead of the page's own scripts; the null lists leave it
    // unrestricted by address.
    WebKitUserScript* script =
        webkit_user_script_new(webview::kIpcScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::shared_ptr<ContextState> GtkWebContext::state() {
    if (state_)
        return state_;
    auto state = std::make_shared<ContextState>();
    state->folder = folder_;
    state->kind = kind_;
    // WebKit makes its folders lazily; the user-data folder exists as soon as the context does.
    g_mkdir_with_parents(folder_.c_str(), 0700);

    // Data and cache share the one folder, so a context's whole storage lies under it.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder_.c_str(), "base-cache-directory", folder_.c_str(), nullptr);
    g_autofree char* cookies = g_build_filename(folder_.c_str(), "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // The new context comes with a reference that adopt_ref takes over; it also holds its own
    // reference to the data manager, so ours is dropped below.
    state->context = GObjectPtr<WebKitWebContext>(
        webkit_web_context_new_with_website_data_manager(data), adopt_ref);
    g_object_unref(data);

    if (kind_ == webview::ContextKind::Tabs) {
        // WebKit requires this before the context starts its first web process.
        webkit_web_context_set_sandbox_enabled(state->context.get(), TRUE);
        // Tabs show their sites' icons; WebKit loads and keeps them only once this is set.
        g_autofree char* icons = g_build_filename(folder_.c_str(), "favicons", nullptr);
        webkit_web_context_set_favicon_database_directory(state->context.get(), icons);
        state->shared_content =
            GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new(), adopt_ref);
        // Works on the shared content manager, so it covers each tab view made with it.
        setup_request_blocking(state->context.get(), state->shared_content.get(), folder_);
        add_ipc_script(state->shared_content.get());
        // Installed extensions act from the first page on, before anyone asks for the profile.
        auto profile = std::make_shared<ExtensionProfile>(
            state->folder, state->shared_content.get(), state->context.get());
        // The events are null unless set_extension_events ran before; a later call does not reach
        // a profile already built.
        if (profile->ui() && extension_events_)
            profile->ui()->set_proxy(*extension_events_);
        state->profile = std::move(profile);
    }
    downloads_.watch(state->context.get());
    // Stored only once complete; from here on the early return above answers.
    state_ = std::move(state);
    return state_;
}

}  // namespace veska::webkitgtk
