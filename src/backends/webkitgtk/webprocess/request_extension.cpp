// The web-process side of request blocking: runs the ad blocker's decision on every request of
// the pages the UI process names, answers blocked ones through the empty-204 scheme and reports
// each to the page's view, from here, where it was decided. WebSockets are blocked by WebKit's
// content blocker (the rules of filter/socket_rules.hpp); each block it announces on the page's
// console is reported the same way. Every page answers the UI process's check, so that a page
// without this module is noticed there.

#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backends/webkitgtk/blocking/request_blocking_protocol.hpp"
#include "backends/webkitgtk/webprocess/net_request_requests.hpp"
#include "backends/webkitgtk/webprocess/web_request_hook.hpp"
#include "filter/request_decision.hpp"

namespace {

namespace blocking = veska::webkitgtk::blocking;

// Pages whose requests are decided: the filter is installed for them and the blocker is on.
// A few tab pages per process, so a vector is the fastest set.
std::vector<guint64> active_pages;

void set_active_pages(GVariant* pages) {
    active_pages.clear();
    if (!pages || !g_variant_is_of_type(pages, G_VARIANT_TYPE(blocking::kActivePagesType)))
        return;
    gsize count = 0;
    const auto* ids =
        static_cast<const guint64*>(g_variant_get_fixed_array(pages, &count, sizeof(guint64)));
    active_pages.assign(ids, ids + count);
}

bool is_active(WebKitWebPage* page) {
    return std::ranges::find(active_pages, webkit_web_page_get_id(page)) != active_pages.end();
}

void report(WebKitWebPage* page) {
    WebKitUserMessage* message = webkit_user_message_new(blocking::kBlockedMessage, nullptr);
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer) {
    if (!is_active(page))
        return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || !veska::filter::should_block(uri))
        return FALSE;
    report(page);
    // Answered by the UI process with an empty 204, so that the page sees a completed load
    // (a script's onload fires) and the request never reaches the network.
    webkit_uri_request_set_uri(request, blocking::kBlockedUri);
    return FALSE;
}

// WebKit's content blocker holds only our WebSocket rules, and says so for each load it stops.
// Pages write to the console only through the console API, a source of its own.
void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
    constexpr char kContentBlocked[] = "Content blocker prevented frame displaying ";
    // Extensions' rule lists block there too, also while the ad blocker is off.
    if (webkit_console_message_get_source(message) != WEBKIT_CONSOLE_MESSAGE_SOURCE_OTHER ||
        !(is_active(page) || veska::webkitgtk::net_request::counts(page))) {
        return;
    }
    const char* text = webkit_console_message_get_text(message);
    if (text && g_str_has_prefix(text, kContentBlocked) &&
        veska::webkitgtk::net_request::first_block(page, text))
        report(page);
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), blocking::kCheckMessage) != 0)
        return FALSE;
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new(blocking::kCheckMessage, nullptr));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
    g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
    veska::webkitgtk::net_request::watch(page);
    // Extensions' listeners hear what the ad blocker lets through; their redirects are decided
    // again.
    veska::webkitgtk::webprocess::watch_web_requests(page, on_send_request);
}

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), blocking::kNetRequestMessage) == 0) {
        GVariant* text = webkit_user_message_get_parameters(message);
        if (text && g_variant_is_of_type(text, G_VARIANT_TYPE_STRING))
            veska::webkitgtk::net_request::set_rules(g_variant_get_string(text, nullptr));
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), blocking::kActivePagesMessage) != 0) {
        return FALSE;
    }
    set_active_pages(webkit_user_message_get_parameters(message));
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
    auto* start = const_cast<GVariant*>(data);
    if (start && g_variant_is_of_type(start, G_VARIANT_TYPE(blocking::kInitType))) {
        GVariant* pages = g_variant_lookup_value(start, blocking::kInitPages, nullptr);
        set_active_pages(pages);
        if (pages)
            g_variant_unref(pages);
        const char* rules = nullptr;
        if (g_variant_lookup(start, blocking::kInitNetRequest, "&s", &rules))
            veska::webkitgtk::net_request::set_rules(rules);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
    veska::webkitgtk::webprocess::start_web_requests(extension);
}
