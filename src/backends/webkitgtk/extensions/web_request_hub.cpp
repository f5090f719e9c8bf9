#include "backends/webkitgtk/extensions/web_request_hub.hpp"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/blocking/web_request_protocol.hpp"
#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/runtime/bridge_request.hpp"
#include "extensions/runtime/web_request.hpp"

namespace veska::webkitgtk {

namespace ext = extensions;
using Event = ext::WebRequestEvent;
using nlohmann::json;

namespace {

constexpr char kHubKey[] = "veska-web-request-hub";
constexpr char kResourceKey[] = "veska-web-request";
constexpr std::size_t kPacketLimit = 1 << 20;
// Reports of one tab not yet matched to a resource, and cancelled requests remembered, at most.
constexpr std::size_t kMostPending = 512;

double now_ms() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

struct Call {
    std::function<void(std::optional<std::string>)> done;
};

void on_listener_answer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    std::optional<std::string> text;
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

struct WebRequestHub::State : std::enable_shared_from_this<WebRequestHub::State> {
    struct Extension {
        int manifest_version = 3;
        ext::Manifest manifest;
        std::vector<std::string> host_texts;
        std::vector<ext::MatchPattern> hosts;
        WebKitWebView* background = nullptr;
        std::vector<ext::WebRequestListener> listeners;
        ext::DeadlineRule deadline;  // of its blocking listeners
    };
    struct Pending {
        std::string id;
        std::string type;
    };
    struct Tab {
        WebKitWebView* view = nullptr;
        long long number = 0;
        gulong handler = 0;
        std::map<std::string, std::deque<Pending>> pending;  // by address
    };
    struct Channel {
        GObjectPtr<GSocket> socket;
        GSource* source = nullptr;
    };

    WebKitWebContext* context = nullptr;
    SignalConnection message_signal;
    std::map<std::string, Extension> extensions;
    std::vector<std::unique_ptr<Channel>> channels;
    std::vector<std::unique_ptr<Tab>> tabs;
    std::deque<std::string> cancelled;
    long long next_request = 0;
    long long next_tab = 0;
    GObjectPtr<GCancellable> calls{g_cancellable_new(), adopt_ref};
    std::vector<char> buffer = std::vector<char>(kPacketLimit);

    ~State() {
        g_cancellable_cancel(calls.get());
        for (auto& channel : channels)
            drop_source(*channel);
        for (auto& tab : tabs) {
            g_signal_handler_disconnect(tab->view, tab->handler);
            g_object_weak_unref(G_OBJECT(tab->view), on_tab_gone, this);
        }
    }

    static void drop_source(Channel& channel) {
        if (channel.source) {
            g_source_destroy(channel.source);
            g_source_unref(channel.source);
            channel.source = nullptr;
        }
    }

    bool any_listener() const {
        for (const auto& [id, extension] : extensions) {
            if (!extension.listeners.empty())
                return true;
        }
        return false;
    }

    std::string table() const {
        std::vector<ext::InterestSource> sources;
        for (const auto& [id, extension] : extensions) {
            for (const auto& listener : extension.listeners)
                sources.push_back({extension.host_texts, &listener});
        }
        return dump(json{{"t", "table"}, {"listeners", json::parse(ext::interest_table(sources))}});
    }

    static void send(Channel& channel, const std::string& text) {
        g_socket_send(channel.socket.get(), text.data(), text.size(), nullptr, nullptr);
    }

    void tell_all() {
        const auto text = table();
        for (auto& channel : channels)
            send(*channel, text);
    }

    // A web process's end of its channel.
    void open_channel(int fd) {
        GSocket* socket = g_socket_new_from_fd(fd, nullptr);
        if (!socket) {
            close(fd);
            return;
        }
        g_socket_set_blocking(socket, FALSE);
        auto channel = std::make_unique<Channel>();
        channel->socket = GObjectPtr<GSocket>(socket, adopt_ref);
        channel->source = g_socket_create_source(socket, G_IO_IN, nullptr);
        auto* raw = channel.get();
        g_source_set_callback(
            channel->source, G_SOURCE_FUNC(on_readable), new std::pair<State*, Channel*>(this, raw),
            [](gpointer data) { delete static_cast<std::pair<State*, Channel*>*>(data); });
        g_source_attach(channel->source, nullptr);
        send(*channel, table());
        channels.push_back(std::move(channel));
    }

    static gboolean on_readable(GSocket*, GIOCondition, gpointer data) {
        auto* pair = static_cast<std::pair<State*, Channel*>*>(data);
        return pair->first->readable(*pair->second);
    }

    gboolean readable(Channel& channel) {
        for (;;) {
            GError* error = nullptr;
            const auto size = g_socket_receive(channel.socket.get(), buffer.data(), buffer.size(),
                                               nullptr, &error);
            if (size < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
                g_error_free(error);
                return G_SOURCE_CONTINUE;
            }
            if (error)
                g_error_free(error);
            if (size <= 0) {
                // The web process ended.
                close_channel(&channel);
                return G_SOURCE_REMOVE;
            }
            auto packet = json::parse(buffer.data(), buffer.data() + size, nullptr, false);
            if (packet.is_object() && packet.value("t", "") == "request")
                reported(channel, packet);
        }
    }

    void close_channel(Channel* gone) {
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            if (it->get() != gone)
                continue;
            // The source is being removed by its own callback's answer.
            g_source_unref(gone->source);
            gone->source = nullptr;
            channels.erase(it);
            return;
        }
    }

    Channel* channel_of(const GSocket* socket) {
        for (auto& channel : channels) {
            if (channel->socket.get() == socket)
                return channel.get();
        }
        return nullptr;
    }

    Tab* tab_of_page(guint64 page) {
        for (auto& tab : tabs) {
            if (webkit_web_view_get_page_id(tab->view) == page)
                return tab.get();
        }
        return nullptr;
    }

    Tab* tab_of_view(WebKitWebView* view) {
        for (auto& tab : tabs) {
            if (tab->view == view)
                return tab.get();
        }
        return nullptr;
    }

    static void on_tab_gone(gpointer data, GObject* view) {
        auto& state = *static_cast<State*>(data);
        std::erase_if(state.tabs, [view](const auto& tab) { return G_OBJECT(tab->view) == view; });
    }

    // Calls one listener; done gets its answer's text, or nothing.
    void call(const Extension& extension, const ext::WebRequestListener& listener,
              const ext::WebRequest& request, Event event,
              std::function<void(std::optional<std::string>)> done) {
        if (!extension.background) {
            done(std::nullopt);
            return;
        }
        const auto text = dump(
            json{{"listener", listener.id},
                 {"details", json::parse(ext::web_request_details(request, event, listener))}});
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(text.c_str()));
        webkit_web_view_call_async_javascript_function(
            extension.background,
            "return typeof __veskaWebRequest === 'function' ? __veskaWebRequest(text) : null;", -1,
            g_variant_builder_end(&arguments), nullptr, nullptr, calls.get(), on_listener_answer,
            new Call{std::move(done)});
    }

    // Every listener of the event that sees the request, told without waiting.
    void tell(Event event, const ext::WebRequest& request) {
        for (const auto& [id, extension] : extensions) {
            for (const auto& listener : extension.listeners) {
                if (listener.event == event &&
                    ext::listener_sees(listener, extension.hosts, request))
                    call(extension, listener, request, event, [](std::optional<std::string>) {});
            }
        }
    }

    // One reported request through the events of its sending, then the answer.
    struct Dispatch {
        std::weak_ptr<State> state;
        GObjectPtr<GSocket> socket;  // the channel it came on
        long long packet_id = 0;
        bool wait = false;
        ext::WebRequest request;
        ext::BlockingAnswer answer;
        // The answer goes back by then, before the web process stops waiting.
        std::chrono::steady_clock::time_point until =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds(ext::DeadlineRule::kListenerDeadlineMs);
    };

    // One event's blocking listeners, until all have answered or the request's deadline.
    struct Phase {
        std::function<void()> then;
        int remaining = 1;
        bool done = false;
        guint timer = 0;
        std::vector<std::string> waiting;  // extensions whose answers are outstanding
    };

    void end_phase(Phase& phase) {
        if (std::exchange(phase.done, true))
            return;
        if (phase.timer)
            g_source_remove(std::exchange(phase.timer, 0));
        auto then = std::move(phase.then);
        then();
    }

    void deadline_of(const std::string& id, void (ext::DeadlineRule::*step)()) {
        const auto found = extensions.find(id);
        if (found != extensions.end())
            (found->second.deadline.*step)();
    }

    static gboolean on_phase_late(gpointer data) {
        auto& [weak, phase] =
            *static_cast<std::pair<std::weak_ptr<State>, std::shared_ptr<Phase>>*>(data);
        phase->timer = 0;
        if (auto state = weak.lock()) {
            // Not waited for again until they answer.
            for (const auto& id : phase->waiting)
                state->deadline_of(id, &ext::DeadlineRule::missed);
            state->end_phase(*phase);
        }
        return G_SOURCE_REMOVE;
    }

    // Calls the event's listeners; then() once every blocking one has answered, or at the
    // request's deadline without the late ones. An extension that missed a deadline is not
    // waited for until it answers again, so it cannot hold the others' answers either.
    void run_blocking(const std::shared_ptr<Dispatch>& dispatch, Event event,
                      std::function<void()> then) {
        auto phase = std::make_shared<Phase>();
        phase->then = std::move(then);
        auto self = weak_from_this();
        for (auto& [id, extension] : extensions) {
            for (const auto& listener : extension.listeners) {
                if (listener.event != event ||
                    !ext::listener_sees(listener, extension.hosts, dispatch->request))
                    continue;
                const bool waited = listener.blocking && extension.deadline.wait_ms() > 0;
                if (!waited) {
                    const bool blocking = listener.blocking;
                    call(extension, listener, dispatch->request, event,
                         [self, id = id, blocking](std::optional<std::string> text) {
                             auto state = self.lock();
                             if (state && text && blocking)
                                 state->deadline_of(id, &ext::DeadlineRule::answered_late);
                         });
                    continue;
                }
                ++phase->remaining;
                phase->waiting.push_back(id);
                call(extension, listener, dispatch->request, event,
                     [self, dispatch, event, phase, id = id](std::optional<std::string> text) {
                         auto state = self.lock();
                         if (!state)
                             return;
                         if (phase->done) {
                             if (text)
                                 state->deadline_of(id, &ext::DeadlineRule::answered_late);
                             return;
                         }
                         if (text) {
                             ext::combine(dispatch->answer,
                                          ext::parse_blocking_answer(*text, event));
                             state->deadline_of(id, &ext::DeadlineRule::answered_in_time);
                         }
                         const auto at =
                             std::find(phase->waiting.begin(), phase->waiting.end(), id);
                         if (at != phase->waiting.end())
                             phase->waiting.erase(at);
                         if (--phase->remaining == 0)
                             state->end_phase(*phase);
                     });
            }
        }
        if (--phase->remaining == 0) {
            end_phase(*phase);
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              dispatch->until - std::chrono::steady_clock::now())
                              .count();
        phase->timer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(left, 0)), on_phase_late,
            new std::pair<std::weak_ptr<State>, std::shared_ptr<Phase>>(self, phase),
            [](gpointer data) {
                delete static_cast<std::pair<std::weak_ptr<State>, std::shared_ptr<Phase>>*>(data);
            });
    }

    void reported(Channel& channel, const json& packet) {
        const auto packet_id = packet.value("id", 0LL);
        const bool wait = packet.value("wait", false);
        Tab* tab = tab_of_page(packet.value("page", 0ULL));
        if (!tab) {
            // Not a tab's (an extension's background, a spare view): no listener sees it.
            if (wait)
                send(channel, dump(json{{"t", "answer"}, {"id", packet_id}}));
            return;
        }
        auto dispatch = std::make_shared<Dispatch>();
        dispatch->state = weak_from_this();
        dispatch->socket = channel.socket;
        dispatch->packet_id = packet_id;
        dispatch->wait = wait;
        auto& request = dispatch->request;
        request.request_id = std::to_string(++next_request);
        request.url = packet.value("url", "");
        request.method = packet.value("method", "GET");
        request.type = packet.value("type", "other");
        request.tab_id = tab->number;
        request.time_stamp = packet.value("time", now_ms());
        if (packet.contains("initiator") && packet["initiator"].is_string()) {
            // Chromium names the origin of the document that asked.
            const auto page = packet["initiator"].get<std::string>();
            const auto scheme_end = page.find("://");
            const auto path = scheme_end == std::string::npos ? std::string::npos
                                                              : page.find('/', scheme_end + 3);
            request.initiator = page.substr(0, path);
        }
        for (const auto& header : packet.value("headers", json::array())) {
            if (header.is_array() && header.size() == 2 && header[0].is_string() &&
                header[1].is_string())
                request.request_headers.emplace_back(header[0].get<std::string>(),
                                                     header[1].get<std::string>());
        }
        // Reports no resource took (a redirect's, a worker's) go with their document, or when
        // too many addresses wait.
        if (request.type == "main_frame" || tab->pending.size() >= kMostPending)
            tab->pending.clear();
        auto& queue = tab->pending[request.url];
        queue.push_back({request.request_id, request.type});
        if (queue.size() > kMostPending)
            queue.pop_front();

        run_blocking(dispatch, Event::BeforeRequest, [dispatch] {
            auto state = dispatch->state.lock();
            if (!state)
                return;
            if (dispatch->answer.cancel || dispatch->answer.redirect_url) {
                state->answer(*dispatch);
                return;
            }
            state->run_blocking(dispatch, Event::BeforeSendHeaders, [dispatch] {
                auto alive = dispatch->state.lock();
                if (!alive)
                    return;
                if (!dispatch->answer.cancel) {
                    auto sent = dispatch->request;
                    if (dispatch->answer.request_headers)
                        sent.request_headers = *dispatch->answer.request_headers;
                    alive->tell(Event::SendHeaders, sent);
                }
                alive->answer(*dispatch);
            });
        });
    }

    void answer(const Dispatch& dispatch) {
        if (dispatch.answer.cancel) {
            // Told here, where it is known: WebKit may end the resource before it reports it.
            cancelled.push_back(dispatch.request.request_id);
            if (cancelled.size() > kMostPending)
                cancelled.pop_front();
            auto failed = dispatch.request;
            failed.error = "net::ERR_BLOCKED_BY_CLIENT";
            failed.time_stamp = now_ms();
            tell(Event::ErrorOccurred, failed);
        }
        if (!dispatch.wait)
            return;
        Channel* channel = channel_of(dispatch.socket.get());
        if (!channel)
            return;
        json packet = {{"t", "answer"}, {"id", dispatch.packet_id}};
        if (dispatch.answer.cancel)
            packet["cancel"] = true;
        if (dispatch.answer.redirect_url)
            packet["redirectUrl"] = *dispatch.answer.redirect_url;
        if (dispatch.answer.request_headers) {
            json headers = json::array();
            for (const auto& [name, value] : *dispatch.answer.request_headers)
                headers.push_back({name, value});
            packet["requestHeaders"] = std::move(headers);
        }
        send(*channel, dump(packet));
    }

    bool any_for(std::initializer_list<Event> events) const {
        for (const auto& [id, extension] : extensions) {
            for (const auto& listener : extension.listeners) {
                for (auto event : events) {
                    if (listener.event == event)
                        return true;
                }
            }
        }
        return false;
    }

    // What is known of a tab's resource once WebKit reports it.
    struct Resource {
        std::weak_ptr<State> state;
        WebKitWebView* view = nullptr;  // compared only, never used once gone
        std::string first_url;
        ext::WebRequest request;
        bool matched = false;  // to the web process's report: its id and type
        bool ended = false;    // WebKit says "finished" after "failed" too
    };

    // The address as WebKit has it now: a redirect's target once it went there.
    static void refresh(Resource& watched, WebKitWebResource* resource) {
        if (const char* uri = webkit_web_resource_get_uri(resource))
            watched.request.url = uri;
        watched.request.time_stamp = now_ms();
    }

    // The web process's report and WebKit's resource come on two ways, in either order: a
    // resource takes the oldest report of its tab and address, as soon as there is one, and by
    // its first event at the latest (then, without one, an id of its own).
    void match(Resource& watched, bool last_chance) {
        if (watched.matched)
            return;
        auto& request = watched.request;
        if (Tab* tab = tab_of_view(watched.view)) {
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
        const char* page =
            tab_of_view(watched.view) ? webkit_web_view_get_uri(watched.view) : nullptr;
        request.type = page && watched.first_url == page ? "main_frame" : "other";
        watched.matched = true;
    }

    void resource_started(Tab& tab, WebKitWebResource* resource) {
        if (!any_for({Event::HeadersReceived, Event::ResponseStarted, Event::Completed,
                      Event::ErrorOccurred}))
            return;
        const char* uri = webkit_web_resource_get_uri(resource);
        if (!uri || !(g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:")))
            return;
        auto* watched = new Resource{weak_from_this(), tab.view, uri, {}};
        watched->request.url = uri;
        watched->request.tab_id = tab.number;
        match(*watched, false);
        g_object_set_data_full(G_OBJECT(resource), kResourceKey, watched,
                               [](gpointer data) { delete static_cast<Resource*>(data); });
        g_signal_connect(resource, "notify::response", G_CALLBACK(on_response), watched);
        g_signal_connect(resource, "finished", G_CALLBACK(on_finished), watched);
        g_signal_connect(resource, "failed", G_CALLBACK(on_failed), watched);
        // The response may be there already.
        if (webkit_web_resource_get_response(resource))
            on_response(resource, nullptr, watched);
    }

    static void on_response(WebKitWebResource* resource, GParamSpec*, gpointer data) {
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
        request.status_line = "HTTP/1.1 " + std::to_string(*request.status_code) + " " +
                              soup_status_get_phrase(*request.status_code);
        state->tell(Event::HeadersReceived, request);
        state->tell(Event::ResponseStarted, request);
    }

    static void on_finished(WebKitWebResource* resource, gpointer data) {
        auto& watched = *static_cast<Resource*>(data);
        auto state = watched.state.lock();
        if (!state || std::exchange(watched.ended, true))
            return;
        state->match(watched, true);
        if (state->was_cancelled(watched))
            return;
        refresh(watched, resource);
        state->tell(Event::Completed, watched.request);
    }

    bool was_cancelled(const Resource& watched) const {
        return std::find(cancelled.begin(), cancelled.end(), watched.request.request_id) !=
               cancelled.end();
    }

    static void on_failed(WebKitWebResource* resource, GError* error, gpointer data) {
        auto& watched = *static_cast<Resource*>(data);
        auto state = watched.state.lock();
        if (!state || std::exchange(watched.ended, true))
            return;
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

    static void on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                    WebKitURIRequest*, gpointer data) {
        auto& state = *static_cast<State*>(data);
        if (Tab* tab = state.tab_of_view(view))
            state.resource_started(*tab, resource);
    }
};

WebRequestHub::WebRequestHub(WebKitWebContext* context) : state_(std::make_shared<State>()) {
    state_->context = context;
    g_object_set_data(G_OBJECT(context), kHubKey, this);
    state_->message_signal = SignalConnection(
        context, "user-message-received",
        G_CALLBACK(+[](WebKitWebContext*, WebKitUserMessage* message, gpointer data) -> gboolean {
            if (g_strcmp0(webkit_user_message_get_name(message),
                          blocking::kWebRequestChannelMessage) != 0)
                return FALSE;
            GUnixFDList* fds = webkit_user_message_get_fd_list(message);
            const int fd = fds && g_unix_fd_list_get_length(fds) == 1
                               ? g_unix_fd_list_get(fds, 0, nullptr)
                               : -1;
            if (fd >= 0)
                static_cast<State*>(data)->open_channel(fd);
            return TRUE;
        }),
        state_.get());
}

WebRequestHub::~WebRequestHub() {
    state_->message_signal.disconnect();
    if (g_object_get_data(G_OBJECT(state_->context), kHubKey) == this)
        g_object_set_data(G_OBJECT(state_->context), kHubKey, nullptr);
}

WebRequestHub* WebRequestHub::of(WebKitWebContext* context) {
    return context ? static_cast<WebRequestHub*>(g_object_get_data(G_OBJECT(context), kHubKey))
                   : nullptr;
}

void WebRequestHub::set_background(const std::string& id, const extensions::Manifest& manifest,
                                   WebKitWebView* background) {
    auto& extension = state_->extensions[id];
    extension.manifest = manifest;
    extension.host_texts = ext::host_access(manifest);
    extension.hosts = ext::parse_patterns(extension.host_texts);
    extension.background = background;
    const bool had = !extension.listeners.empty();
    extension.listeners.clear();
    if (had)
        state_->tell_all();
}

void WebRequestHub::remove_extension(const std::string& id) {
    const auto found = state_->extensions.find(id);
    if (found == state_->extensions.end())
        return;
    const bool had = !found->second.listeners.empty();
    state_->extensions.erase(found);
    if (had)
        state_->tell_all();
}

std::string WebRequestHub::handle(const std::string& id, const std::string& operation,
                                  const std::string& argument) {
    const auto found = state_->extensions.find(id);
    if (found == state_->extensions.end())
        return ext::answer_error("Extension has no background.");
    auto& extension = found->second;
    if (operation == "add") {
        auto result = ext::parse_listener(argument, extension.manifest);
        if (!result.listener)
            return ext::answer_error(result.error);
        std::erase_if(extension.listeners,
                      [&](const auto& listener) { return listener.id == result.listener->id; });
        extension.listeners.push_back(std::move(*result.listener));
    } else if (operation == "remove") {
        const auto parsed = json::parse(argument, nullptr, false);
        const auto listener_id = parsed.is_object() ? parsed.value("id", -1LL) : -1LL;
        std::erase_if(extension.listeners,
                      [&](const auto& listener) { return listener.id == listener_id; });
    } else {
        return ext::answer_error("Invalid request.");
    }
    state_->tell_all();
    return ext::answer_value("null");
}

void WebRequestHub::watch_tab(WebKitWebView* view) {
    if (state_->tab_of_view(view))
        return;
    auto tab = std::make_unique<State::Tab>();
    tab->view = view;
    tab->number = ++state_->next_tab;
    g_object_weak_ref(G_OBJECT(view), State::on_tab_gone, state_.get());
    tab->handler = g_signal_connect(view, "resource-load-started",
                                    G_CALLBACK(State::on_resource_started), state_.get());
    state_->tabs.push_back(std::move(tab));
}

void watch_web_requests(WebKitWebView* view) {
    if (auto* hub = WebRequestHub::of(webkit_web_view_get_context(view)))
        hub->watch_tab(view);
}

}  // namespace veska::webkitgtk
