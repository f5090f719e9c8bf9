// What WebKit tells of a tab's resources, for the listeners of onHeadersReceived,
// onResponseStarted, onCompleted and onErrorOccurred: each resource is matched to the web
// process's report of its request (the same requestId and type).
#include <libsoup/soup.h>

#include <algorithm>
#include <utility>

#include "backends/webkitgtk/extensions/web_request_state.hpp"

namespace veska::webkitgtk {

namespace ext = extensions;
using Event = ext::WebRequestEvent;
using nlohmann::json;

// After a redirect the resource's address differs from first_url. The events show the current one,
// while match goes on using the first.
void WebRequestHub::State::refresh(Resource& watched, WebKitWebResource* resource) {
    if (const char* uri = webkit_web_resource_get_uri(resource))
        watched.request.url = uri;
    watched.request.time_stamp = now_ms();
}

// Gives the resource the id and type of the web process's report, once; later calls keep them, so
// its events share one id. Reports and WebKit's signals come by different ways, so at the start
// the report may still be missing: the resource then stays unmatched until a call with
// last_chance, which makes up an id if there is still no report.
void WebRequestHub::State::match(Resource& watched, bool last_chance) {
    if (watched.matched)
        return;
    auto& request = watched.request;
    if (Tab* tab = tab_of_view(watched.view)) {
        // Two loads of one address take their reports in order, the first load the oldest. A
        // redirect's target is never queued, which is why first_url is the key.
        auto found = tab->pending.find(watched.first_url);
        if (found != tab->pending.end() && !found->second.empty()) {
            request.request_id = found->second.front().id;
            request.type = found->second.front().type;
            found->second.pop_front();
            if (found->second.empty())
                tab->pending.erase(found);
            watched.matched = true;
            return;
        }
    }
    if (!last_chance)
        return;
    request.request_id = std::to_string(++next_request);
    // The view's pointer may be stale, so it is used only while its tab is still listed.
    const char* page = tab_of_view(watched.view) ? webkit_web_view_get_uri(watched.view) : nullptr;
    request.type = page && watched.first_url == page ? "main_frame" : "other";
    watched.matched = true;
}

// Watches one http or https resource until it ends. A resource that starts while no listener wants
// these four events is not watched, even if one is added before it ends.
void WebRequestHub::State::resource_started(Tab& tab, WebKitWebResource* resource) {
    if (!any_for({Event::HeadersReceived, Event::ResponseStarted, Event::Completed,
                  Event::ErrorOccurred}))
        return;
    const char* uri = webkit_web_resource_get_uri(resource);
    if (!uri || !(g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:")))
        return;
    auto* watched = new Resource{weak_from_this(), tab.view, uri, {}};
    watched->request.url = uri;
    watched->request.tab_id = tab_id(tab);
    // Tried right away, so that loads of the same address claim their reports in the order they
    // started.
    match(*watched, false);
    // The resource owns its record, so the handlers below have it for as long as the resource
    // lives.
    g_object_set_data_full(G_OBJECT(resource), kResourceKey, watched,
                           [](gpointer data) { delete static_cast<Resource*>(data); });
    g_signal_connect(resource, "notify::response", G_CALLBACK(on_response), watched);
    g_signal_connect(resource, "finished", G_CALLBACK(on_finished), watched);
    g_signal_connect(resource, "failed", G_CALLBACK(on_failed), watched);
    // The response may be there already.
    if (webkit_web_resource_get_response(resource))
        on_response(resource, nullptr, watched);
}

// Can run more than once for a resource, so the headers are cleared before they are read again.
void WebRequestHub::State::on_response(WebKitWebResource* resource, GParamSpec*, gpointer data) {
    auto& watched = *static_cast<Resource*>(data);
    auto state = watched.state.lock();
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    if (!state || !response)
        return;
    state->match(watched, true);
    refresh(watched, resource);
    auto& request = watched.request;
    request.status_code = static_cast<int>(webkit_uri_response_get_status_code(response));
    request.response_headers.clear();
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char *name = nullptr, *value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value))
            request.response_headers.emplace_back(name, value);
    }
    // Built from the code alone, so the version is fixed: 404 gives "HTTP/1.1 404 Not Found".
    request.status_line = "HTTP/1.1 " + std::to_string(*request.status_code) + " " +
                          soup_status_get_phrase(*request.status_code);
    state->tell(Event::HeadersReceived, request);
    state->tell(Event::ResponseStarted, request);
}

// WebKit emits "finished" after "failed" too. The ended flag lets only the first of them through,
// so a failed resource is not also told as completed.
void WebRequestHub::State::on_finished(WebKitWebResource* resource, gpointer data) {
    auto& watched = *static_cast<Resource*>(data);
    auto state = watched.state.lock();
    if (!state || std::exchange(watched.ended, true))
        return;
    // Must come before was_cancelled, which compares the id that match sets.
    state->match(watched, true);
    if (state->was_cancelled(watched))
        return;
    refresh(watched, resource);
    state->tell(Event::Completed, watched.request);
}

// True when a blocking listener cancelled the request; answer has then told its onErrorOccurred
// already.
bool WebRequestHub::State::was_cancelled(const Resource& watched) const {
    return std::find(cancelled.begin(), cancelled.end(), watched.request.request_id) !=
           cancelled.end();
}

void WebRequestHub::State::on_failed(WebKitWebResource* resource, GError* error, gpointer data) {
    auto& watched = *static_cast<Resource*>(data);
    auto state = watched.state.lock();
    if (!state || std::exchange(watched.ended, true))
        return;
    // A load can fail before any response came, so this may be the first sure match.
    state->match(watched, true);
    refresh(watched, resource);
    auto& request = watched.request;
    if (state->was_cancelled(watched))
        return;  // told when it was cancelled
    // Chromium's names for the common ends.
    if (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        request.error = "net::ERR_ABORTED";
    } else {
        request.error = "net::ERR_FAILED";
    }
    state->tell(Event::ErrorOccurred, request);
}

void WebRequestHub::State::on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                               WebKitURIRequest*, gpointer data) {
    // The plain pointer holds because ~State disconnects this handler from the views still listed.
    auto& state = *static_cast<State*>(data);
    if (Tab* tab = state.tab_of_view(view))
        state.resource_started(*tab, resource);
}

}  // namespace veska::webkitgtk
