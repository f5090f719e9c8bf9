#pragma once
// The inside of WebRequestHub (web_request_hub.hpp), shared by its three parts:
// web_request_hub.cpp (the web processes' channels and the tabs), web_request_dispatch.cpp (a
// reported request through its listeners to the answer) and web_request_responses.cpp (what
// WebKit tells of a tab's resources).

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/extensions/web_request_hub.hpp"
#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/runtime/web_request.hpp"

namespace veska::webkitgtk {

struct WebRequestHub::State : std::enable_shared_from_this<WebRequestHub::State> {
    using Event = extensions::WebRequestEvent;
    using json = nlohmann::json;

    static constexpr char kHubKey[] = "veska-web-request-hub";
    static constexpr char kResourceKey[] = "veska-web-request";
    static constexpr std::size_t kPacketLimit = 1 << 20;
    // Reports of one tab not yet matched to a resource, and cancelled requests remembered, at
    // most.
    static constexpr std::size_t kMostPending = 512;
    static constexpr int kMostOutstanding = 256;

    static double now_ms();
    static std::string dump(const json& value);

    struct Extension {
        extensions::Manifest manifest;
        std::vector<std::string> host_texts;
        std::vector<extensions::MatchPattern> hosts;
        WebKitWebView* background = nullptr;
        std::vector<extensions::WebRequestListener> listeners;
        extensions::DeadlineRule deadline;  // of its blocking listeners
        // Its calls still unanswered; a background that answers none is not given more than
        // kMostOutstanding at a time.
        std::shared_ptr<int> outstanding = std::make_shared<int>(0);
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
        std::map<std::string, Pending> recent;               // the last report of each address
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
    WebRequestHub::TabIds tab_ids;
    long long tab_id(const Tab& tab) const {
        if (tab_ids) {
            if (const auto id = tab_ids(tab.view))
                return *id;
        }
        return tab.number;
    }
    GObjectPtr<GCancellable> calls{g_cancellable_new(), adopt_ref};
    std::vector<char> buffer = std::vector<char>(kPacketLimit);

    ~State();

    static void drop_source(Channel& channel);

    bool any_listener() const;

    std::string table() const;

    static void send(Channel& channel, const std::string& text);

    void tell_all();

    // A web process's end of its channel.
    void open_channel(int fd);

    static gboolean on_readable(GSocket*, GIOCondition, gpointer data);

    gboolean readable(Channel& channel);

    void close_channel(Channel* gone);

    Channel* channel_of(const GSocket* socket);

    Tab* tab_of_page(guint64 page);

    Tab* tab_of_view(WebKitWebView* view);

    static void on_tab_gone(gpointer data, GObject* view);

    // Calls one listener; done gets its answer's text, or nothing.
    void call(const Extension& extension, const extensions::WebRequestListener& listener,
              const extensions::WebRequest& request, Event event,
              std::function<void(std::optional<std::string>)> done);

    // Every listener of the event that sees the request, told without waiting.
    void tell(Event event, const extensions::WebRequest& request);

    // One reported request through the events of its sending, then the answer.
    struct Dispatch {
        std::weak_ptr<State> state;
        GObjectPtr<GSocket> socket;  // the channel it came on
        long long packet_id = 0;
        bool wait = false;
        extensions::WebRequest request;
        extensions::BlockingAnswer answer;
        // The answer goes back by then, before the web process stops waiting.
        std::chrono::steady_clock::time_point until =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds(extensions::DeadlineRule::kListenerDeadlineMs);
    };

    // One event's blocking listeners, until all have answered or the request's deadline.
    struct Phase {
        std::function<void()> then;
        int remaining = 1;
        bool done = false;
        guint timer = 0;
        std::vector<std::string> waiting;  // extensions whose answers are outstanding
    };

    void end_phase(Phase& phase);

    void deadline_of(const std::string& id, void (extensions::DeadlineRule::*step)());

    static gboolean on_phase_late(gpointer data);

    // Calls the event's listeners; then() once every blocking one has answered, or at the
    // request's deadline without the late ones. An extension that missed a deadline is not
    // waited for until it answers again, so it cannot hold the others' answers either.
    void run_blocking(const std::shared_ptr<Dispatch>& dispatch, Event event,
                      std::function<void()> then);

    void reported(Channel& channel, const json& packet);

    void answer(const Dispatch& dispatch);

    bool any_for(std::initializer_list<Event> events) const;

    // What is known of a tab's resource once WebKit reports it.
    struct Resource {
        std::weak_ptr<State> state;
        WebKitWebView* view = nullptr;  // compared only, never used once gone
        std::string first_url;
        extensions::WebRequest request;
        bool matched = false;  // to the web process's report: its id and type
        bool ended = false;    // WebKit says "finished" after "failed" too
    };

    // The address as WebKit has it now: a redirect's target once it went there.
    static void refresh(Resource& watched, WebKitWebResource* resource);

    // The web process's report and WebKit's resource come on two ways, in either order: a
    // resource takes the oldest report of its tab and address, as soon as there is one, and by
    // its first event at the latest (then, without one, an id of its own).
    void match(Resource& watched, bool last_chance);

    void resource_started(Tab& tab, WebKitWebResource* resource);

    static void on_response(WebKitWebResource* resource, GParamSpec*, gpointer data);

    static void on_finished(WebKitWebResource* resource, gpointer data);

    bool was_cancelled(const Resource& watched) const;

    static void on_failed(WebKitWebResource* resource, GError* error, gpointer data);

    static void on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                    WebKitURIRequest*, gpointer data);
};

}  // namespace veska::webkitgtk
