// A request the web process reported, through the listeners of its sending (onBeforeRequest,
// onBeforeSendHeaders, onSendHeaders) to the combined answer of the blocking ones, which goes
// back to the web process by the listeners' deadline.
#include <libsoup/soup.h>

#include <algorithm>
#include <utility>

#include "backends/webkitgtk/extensions/extension_documents.hpp"
#include "backends/webkitgtk/extensions/web_request_state.hpp"

namespace veska::webkitgtk {

namespace ext = extensions;
using Event = ext::WebRequestEvent;
using nlohmann::json;

// Calls one listener in its extension's background and hands the answer's text to done. With no
// background, or with kMostOutstanding calls of the extension still unanswered, done gets none at
// once, inside this call, so a caller must be ready for an answer before call returns.
void WebRequestHub::State::call(const Extension& extension, const ext::WebRequestListener& listener,
                                const ext::WebRequest& request, Event event,
                                std::function<void(std::optional<std::string>)> done) {
    if (!extension.background || *extension.outstanding >= kMostOutstanding) {
        done(std::nullopt);
        return;
    }
    ++*extension.outstanding;
    // The answer works on its own copy of the pointer to the count, not on extension, which
    // remove_extension may have erased by then.
    auto answered = [outstanding = extension.outstanding,
                     done = std::move(done)](std::optional<std::string> text) {
        --*outstanding;
        done(std::move(text));
    };
    const auto text =
        dump(json{{"listener", listener.id},
                  {"details", json::parse(ext::web_request_details(request, event, listener))}});
    call_page_function(extension.background, "__veskaWebRequest", text, calls.get(),
                       std::move(answered));
}

// For events whose answers change nothing: each listener that sees the request is called and its
// answer is dropped, so nothing waits here.
void WebRequestHub::State::tell(Event event, const ext::WebRequest& request) {
    for (const auto& [id, extension] : extensions) {
        for (const auto& listener : extension.listeners) {
            if (listener.event == event && ext::listener_sees(listener, extension.hosts, request))
                call(extension, listener, request, event, [](std::optional<std::string>) {});
        }
    }
}

// Runs the phase's continuation once, at the last awaited answer or at the deadline, whichever
// comes first; a later call returns at the exchange.
void WebRequestHub::State::end_phase(Phase& phase) {
    if (std::exchange(phase.done, true))
        return;
    if (phase.timer)
        g_source_remove(std::exchange(phase.timer, 0));
    // Moved out before it runs, so that the phase, which late answers may still hold, does not go
    // on holding the continuation and its dispatch.
    auto then = std::move(phase.then);
    then();
}

// Takes the id and not the extension, since an answer or a timeout can come after the extension
// was removed; then nothing happens. step is the DeadlineRule method to run.
void WebRequestHub::State::deadline_of(const std::string& id, void (ext::DeadlineRule::*step)()) {
    const auto found = extensions.find(id);
    if (found != extensions.end())
        (found->second.deadline.*step)();
}

gboolean WebRequestHub::State::on_phase_late(gpointer data) {
    auto& [weak, phase] =
        *static_cast<std::pair<std::weak_ptr<State>, std::shared_ptr<Phase>>*>(data);
    // The return below removes this source, so end_phase must find no timer to remove.
    phase->timer = 0;
    if (auto state = weak.lock()) {
        // Not waited for again until they answer.
        for (const auto& id : phase->waiting)
            state->deadline_of(id, &ext::DeadlineRule::missed);
        state->end_phase(*phase);
    }
    return G_SOURCE_REMOVE;
}

// Calls the event's listeners that see the request, and runs then when the waited ones have
// answered or dispatch->until has passed. The listeners are asked side by side: each gets the
// request as reported, without the others' changes, and their answers are combined in the order
// they arrive.
void WebRequestHub::State::run_blocking(const std::shared_ptr<Dispatch>& dispatch, Event event,
                                        std::function<void()> then) {
    auto phase = std::make_shared<Phase>();
    phase->then = std::move(then);
    auto self = weak_from_this();
    for (auto& [id, extension] : extensions) {
        for (const auto& listener : extension.listeners) {
            if (listener.event != event ||
                !ext::listener_sees(listener, extension.hosts, dispatch->request))
                continue;
            // A blocking listener is waited for only while its extension's rule grants it time.
            // Otherwise it is still called, and its answer, though not used for the request, is
            // counted as a late one.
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
            // waiting holds the id once for each awaited listener, so an extension with two of
            // them stands there twice, and each answer takes out one entry.
            ++phase->remaining;
            phase->waiting.push_back(id);
            call(extension, listener, dispatch->request, event,
                 [self, dispatch, event, phase, id = id](std::optional<std::string> text) {
                     auto state = self.lock();
                     if (!state)
                         return;
                     // The phase went on without this answer, so it is not combined; it only lets
                     // the deadline rule know that the extension answers again.
                     if (phase->done) {
                         if (text)
                             state->deadline_of(id, &ext::DeadlineRule::answered_late);
                         return;
                     }
                     // None, as from a call that was not made, adds nothing to the answer or the
                     // rule but still counts the listener as done.
                     if (text) {
                         ext::combine(dispatch->answer, ext::parse_blocking_answer(*text, event));
                         state->deadline_of(id, &ext::DeadlineRule::answered_in_time);
                     }
                     const auto at = std::find(phase->waiting.begin(), phase->waiting.end(), id);
                     if (at != phase->waiting.end())
                         phase->waiting.erase(at);
                     if (--phase->remaining == 0)
                         state->end_phase(*phase);
                 });
        }
    }
    // With no waited listener this reaches 0 only from a starting count of 1, which is the loop's
    // own share. That share also keeps the phase open when call answers at once, before the later
    // listeners have been asked.
    if (--phase->remaining == 0) {
        end_phase(*phase);
        return;
    }
    // Both blocking phases of a request share one until. With 500 ms to go and 200 spent on
    // onBeforeRequest, onBeforeSendHeaders gets 300; when the time is already over, the timer is
    // set to 0 and fires from the main loop.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          dispatch->until - std::chrono::steady_clock::now())
                          .count();
    // The pair keeps the phase alive for the timer but State only weakly; the last argument frees
    // it when the source goes, whether it fired or was removed.
    phase->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(left, 0)), on_phase_late,
        new std::pair<std::weak_ptr<State>, std::shared_ptr<Phase>>(self, phase),
        [](gpointer data) {
            delete static_cast<std::pair<std::weak_ptr<State>, std::shared_ptr<Phase>>*>(data);
        });
}

// Turns one report into a request, notes its id and type where the later events can find them,
// then runs onBeforeRequest and onBeforeSendHeaders in turn and answers. The listeners may answer
// long after this has returned, so what the rest needs is kept in the shared Dispatch.
void WebRequestHub::State::reported(Channel& channel, const json& packet) {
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
    request.tab_id = tab_id(*tab);
    request.time_stamp = packet.value("time", now_ms());
    if (packet.contains("initiator") && packet["initiator"].is_string()) {
        // Chromium names the origin of the document that asked.
        const auto page = packet["initiator"].get<std::string>();
        const auto scheme_end = page.find("://");
        const auto path =
            scheme_end == std::string::npos ? std::string::npos : page.find('/', scheme_end + 3);
        request.initiator = page.substr(0, path);
    }
    // An entry that is not a pair of two strings is left out.
    for (const auto& header : packet.value("headers", json::array())) {
        if (header.is_array() && header.size() == 2 && header[0].is_string() &&
            header[1].is_string())
            request.request_headers.emplace_back(header[0].get<std::string>(),
                                                 header[1].get<std::string>());
    }
    // A server's redirect goes on as the same request, as in Chromium: its listeners hear
    // onBeforeRedirect, then the new address's events under the same id. WebKit's resource
    // keeps the first address, so the first report is the one it takes.
    const auto from = packet.find("redirectedFrom");
    const bool redirected = from != packet.end() && from->is_object();
    if (redirected) {
        // recent has the id and type last noted for an address. When A redirects to B with status
        // 302, the report for B names A here: listeners hear of A with redirect_url B and
        // "HTTP/1.1 302 Found", then B goes on with A's id and type. When A is not found, B keeps
        // its new id.
        const auto before = tab->recent.find(from->value("url", ""));
        if (before != tab->recent.end()) {
            auto told = request;
            told.url = before->first;
            told.request_id = before->second.id;
            told.type = before->second.type;
            told.status_code = from->value("status", 0);
            told.status_line = "HTTP/1.1 " + std::to_string(*told.status_code) + " " +
                               soup_status_get_phrase(*told.status_code);
            told.redirect_url = request.url;
            tell(Event::BeforeRedirect, told);
            request.request_id = before->second.id;
            request.type = before->second.type;
        }
    } else {
        // Reports no resource took (a worker's, say) go with their document, or when too many
        // addresses wait.
        if (request.type == "main_frame" || tab->pending.size() >= kMostPending) {
            tab->pending.clear();
            tab->recent.clear();
        }
        // One address can be asked for several times at once, so its reports queue up, and match
        // takes the oldest first.
        auto& queue = tab->pending[request.url];
        queue.push_back({request.request_id, request.type});
        if (queue.size() > kMostPending)
            queue.pop_front();
    }
    // Cleared only after the look-up above, which needs the old entries. A redirect's target is
    // noted too, so a chain from A to B to C keeps one id.
    if (tab->recent.size() >= kMostPending)
        tab->recent.clear();
    tab->recent[request.url] = {request.request_id, request.type};

    // The continuations hold the dispatch, and the dispatch holds State weakly, so a request under
    // way does not keep the hub's state alive.
    run_blocking(dispatch, Event::BeforeRequest, [dispatch] {
        auto state = dispatch->state.lock();
        if (!state)
            return;
        // The request will not go out as it stands, so the header events are skipped.
        if (dispatch->answer.cancel || dispatch->answer.redirect_url) {
            state->answer(*dispatch);
            return;
        }
        state->run_blocking(dispatch, Event::BeforeSendHeaders, [dispatch] {
            auto alive = dispatch->state.lock();
            if (!alive)
                return;
            if (!dispatch->answer.cancel) {
                // onSendHeaders shows the listeners' result: a changed header list replaces the
                // reported one as a whole.
                auto sent = dispatch->request;
                if (dispatch->answer.request_headers)
                    sent.request_headers = *dispatch->answer.request_headers;
                alive->tell(Event::SendHeaders, sent);
            }
            alive->answer(*dispatch);
        });
    });
}

void WebRequestHub::State::answer(const Dispatch& dispatch) {
    if (dispatch.answer.cancel) {
        // Told here, where it is known: WebKit may end the resource before it reports it.
        cancelled.push_back(dispatch.request.request_id);
        // was_cancelled searches these ids, so that the resource's own end is not told a second
        // time. The oldest is dropped once there are more than kMostPending.
        if (cancelled.size() > kMostPending)
            cancelled.pop_front();
        auto failed = dispatch.request;
        failed.error = "net::ERR_BLOCKED_BY_CLIENT";
        failed.time_stamp = now_ms();
        tell(Event::ErrorOccurred, failed);
    }
    // The listeners have been told by now; only a report that asked to wait gets a packet back.
    if (!dispatch.wait)
        return;
    // The channel may have closed while the listeners were asked, so it is looked up again by its
    // socket.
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

// Looks at the events alone, not at hosts or filters; tell checks those for each request.
bool WebRequestHub::State::any_for(std::initializer_list<Event> events) const {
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

}  // namespace veska::webkitgtk
