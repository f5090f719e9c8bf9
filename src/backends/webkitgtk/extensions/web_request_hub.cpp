/*
 * Keeps the extensions' listeners, the channels to the web processes and the watched tabs in one
 * State. A web process hands over a socket in a user message; open_channel sends it the listener
 * table, and readable passes its request packets on to reported. When the registered listeners
 * change, tell_all sends the new table to every channel. Sources and signal handlers hold raw
 * State pointers, so ~State takes them down, while work that may finish later holds State weakly.
 */
#include "backends/webkitgtk/extensions/web_request_hub.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "backends/webkitgtk/blocking/web_request_protocol.hpp"
#include "backends/webkitgtk/extensions/web_request_state.hpp"
#include "extensions/runtime/bridge_request.hpp"

namespace veska::webkitgtk {

namespace ext = extensions;
using Event = ext::WebRequestEvent;
using nlohmann::json;

// Wall-clock milliseconds since 1970, as JavaScript counts time, for the events' time stamps; the
// listeners' deadline runs on the steady clock instead.
double WebRequestHub::State::now_ms() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Compact JSON on one line. Bytes that are not UTF-8, which a header's value may hold, become the
// replacement character; the default handler would throw.
std::string WebRequestHub::State::dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The sources, the signal handlers and the weak references all carry this State's raw address, so
// none may outlast it. The tabs still listed have living views, since on_tab_gone takes out the
// others.
WebRequestHub::State::~State() {
    g_cancellable_cancel(calls.get());
    for (auto& channel : channels)
        drop_source(*channel);
    for (auto& tab : tabs) {
        g_signal_handler_disconnect(tab->view, tab->handler);
        g_object_weak_unref(G_OBJECT(tab->view), on_tab_gone, this);
    }
}

// Destroying the source also frees its callback's pair; the unref gives up the channel's own
// reference. Does nothing on a second call.
void WebRequestHub::State::drop_source(Channel& channel) {
    if (channel.source) {
        g_source_destroy(channel.source);
        g_source_unref(channel.source);
        channel.source = nullptr;
    }
}

bool WebRequestHub::State::any_listener() const {
    for (const auto& [id, extension] : extensions) {
        if (!extension.listeners.empty())
            return true;
    }
    return false;
}

std::string WebRequestHub::State::table() const {
    // Each source points at a listener inside extensions, so the list is good only until the
    // listeners change; it is used up within this call.
    std::vector<ext::InterestSource> sources;
    for (const auto& [id, extension] : extensions) {
        for (const auto& listener : extension.listeners)
            sources.push_back({extension.host_texts, &listener});
    }
    return dump(json{{"t", "table"}, {"listeners", json::parse(ext::interest_table(sources))}});
}

// One packet is one send. The socket does not block (open_channel), so a web process that is slow
// to read cannot hold up the main loop.
void WebRequestHub::State::send(Channel& channel, const std::string& text) {
    g_socket_send(channel.socket.get(), text.data(), text.size(), nullptr, nullptr);
}

void WebRequestHub::State::tell_all() {
    const auto text = table();
    for (auto& channel : channels)
        send(*channel, text);
}

void WebRequestHub::State::open_channel(int fd) {
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    if (!socket) {
        // A GSocket owns the descriptor only once it was made, so on failure it is closed here.
        close(fd);
        return;
    }
    g_socket_set_blocking(socket, FALSE);
    auto channel = std::make_unique<Channel>();
    channel->socket = GObjectPtr<GSocket>(socket, adopt_ref);
    channel->source = g_socket_create_source(socket, G_IO_IN, nullptr);
    // The callback keeps this address. It stays good when the vector grows, because the vector
    // moves the unique_ptr and not the Channel.
    auto* raw = channel.get();
    g_source_set_callback(
        channel->source, G_SOURCE_FUNC(on_readable), new std::pair<State*, Channel*>(this, raw),
        [](gpointer data) { delete static_cast<std::pair<State*, Channel*>*>(data); });
    g_source_attach(channel->source, nullptr);
    // A new web process knows no listeners yet, so it gets the table now and not at the next
    // change.
    send(*channel, table());
    channels.push_back(std::move(channel));
}

gboolean WebRequestHub::State::on_readable(GSocket*, GIOCondition, gpointer data) {
    auto* pair = static_cast<std::pair<State*, Channel*>*>(data);
    return pair->first->readable(*pair->second);
}

// Reads until the socket has no more. Each receive is parsed as one whole packet, so the socket
// must keep the borders between messages.
gboolean WebRequestHub::State::readable(Channel& channel) {
    for (;;) {
        GError* error = nullptr;
        const auto size =
            g_socket_receive(channel.socket.get(), buffer.data(), buffer.size(), nullptr, &error);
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
        // Without exceptions, bad JSON gives a discarded value, which is no object and is passed
        // over. The packet is parsed out of the shared buffer before the next receive overwrites
        // it.
        auto packet = json::parse(buffer.data(), buffer.data() + size, nullptr, false);
        if (packet.is_object() && packet.value("t", "") == "request")
            reported(channel, packet);
    }
}

// Only for use inside the channel's own source callback, which must then return G_SOURCE_REMOVE.
// The Channel is destroyed here, so the caller must not touch it afterwards.
void WebRequestHub::State::close_channel(Channel* gone) {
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

WebRequestHub::State::Channel* WebRequestHub::State::channel_of(const GSocket* socket) {
    for (auto& channel : channels) {
        if (channel->socket.get() == socket)
            return channel.get();
    }
    return nullptr;
}

// Asks each view for its page id at every look-up, so a view whose id has changed is still found.
WebRequestHub::State::Tab* WebRequestHub::State::tab_of_page(guint64 page) {
    for (auto& tab : tabs) {
        if (webkit_web_view_get_page_id(tab->view) == page)
            return tab.get();
    }
    return nullptr;
}

WebRequestHub::State::Tab* WebRequestHub::State::tab_of_view(WebKitWebView* view) {
    for (auto& tab : tabs) {
        if (tab->view == view)
            return tab.get();
    }
    return nullptr;
}

// The view is already being disposed of, so it is only compared by address; its signal handler
// goes with it.
void WebRequestHub::State::on_tab_gone(gpointer data, GObject* view) {
    auto& state = *static_cast<State*>(data);
    std::erase_if(state.tabs, [view](const auto& tab) { return G_OBJECT(tab->view) == view; });
}

WebRequestHub::WebRequestHub(WebKitWebContext* context) : state_(std::make_shared<State>()) {
    // The context is kept as a plain pointer, and the hub is put on it without ownership, for
    // WebRequestHub::of to find.
    state_->context = context;
    g_object_set_data(G_OBJECT(context), State::kHubKey, this);
    state_->message_signal = SignalConnection(
        context, "user-message-received",
        G_CALLBACK(+[](WebKitWebContext*, WebKitUserMessage* message, gpointer data) -> gboolean {
            if (g_strcmp0(webkit_user_message_get_name(message),
                          blocking::kWebRequestChannelMessage) != 0)
                return FALSE;
            GUnixFDList* fds = webkit_user_message_get_fd_list(message);
            // Exactly one descriptor is expected. g_unix_fd_list_get returns a duplicate, which
            // open_channel then owns; the message keeps its own.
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
    // Another hub may have been put on the context since; its entry is left alone.
    if (g_object_get_data(G_OBJECT(state_->context), State::kHubKey) == this)
        g_object_set_data(G_OBJECT(state_->context), State::kHubKey, nullptr);
}

WebRequestHub* WebRequestHub::of(WebKitWebContext* context) {
    return context
               ? static_cast<WebRequestHub*>(g_object_get_data(G_OBJECT(context), State::kHubKey))
               : nullptr;
}

void WebRequestHub::set_background(const std::string& id, const extensions::Manifest& manifest,
                                   WebKitWebView* background) {
    auto& extension = state_->extensions[id];
    extension.manifest = manifest;
    extension.host_texts = ext::host_access(manifest);
    extension.hosts = ext::parse_patterns(extension.host_texts);
    extension.background = background;
    // The table lists listeners only, so it has changed only if there were some; this must be
    // asked before they are cleared.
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

// Needs an earlier set_background for the id. A refused operation returns before tell_all, so the
// web processes hear only of accepted ones.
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
        // Adding a listener under an id already in use replaces the old one, so it is not called
        // twice.
        std::erase_if(extension.listeners,
                      [&](const auto& listener) { return listener.id == result.listener->id; });
        extension.listeners.push_back(std::move(*result.listener));
    } else if (operation == "remove") {
        const auto parsed = json::parse(argument, nullptr, false);
        // JSON that cannot be read, or an object without an id, gives -1.
        const auto listener_id = parsed.is_object() ? parsed.value("id", -1LL) : -1LL;
        std::erase_if(extension.listeners,
                      [&](const auto& listener) { return listener.id == listener_id; });
    } else {
        return ext::answer_error("Invalid request.");
    }
    state_->tell_all();
    return ext::answer_value("null");
}

// A second call for the same view does nothing, so its resources are not told twice.
void WebRequestHub::watch_tab(WebKitWebView* view) {
    if (state_->tab_of_view(view))
        return;
    auto tab = std::make_unique<State::Tab>();
    tab->view = view;
    tab->number = ++state_->next_tab;
    // Lets the tab be dropped when its view goes first; ~State undoes this when State goes first.
    g_object_weak_ref(G_OBJECT(view), State::on_tab_gone, state_.get());
    tab->handler = g_signal_connect(view, "resource-load-started",
                                    G_CALLBACK(State::on_resource_started), state_.get());
    state_->tabs.push_back(std::move(tab));
}

void WebRequestHub::name_tabs(TabIds ids) {
    state_->tab_ids = std::move(ids);
}

void watch_web_requests(WebKitWebView* view) {
    if (auto* hub = WebRequestHub::of(webkit_web_view_get_context(view)))
        hub->watch_tab(view);
}

}  // namespace veska::webkitgtk
