/*
 * Lets listeners in the UI process observe, cancel, redirect or change the http and https requests
 * of this process's pages. start_web_requests makes a packet socket and sends its other end to the
 * UI process; the table of listeners and the answers come in over it, and the requests that the
 * table shows interest in go out. A request that a listener wants to answer is held inside the
 * send-request handler until the answer or the deadline comes. All of this shares one global
 * channel, and while that has no socket the handler lets requests pass.
 */
#include "backends/webkitgtk/webprocess/web_request_hook.hpp"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/webkitgtk/blocking/request_blocking_protocol.hpp"
#include "backends/webkitgtk/blocking/web_request_protocol.hpp"
#include "extensions/runtime/web_request.hpp"

namespace veska::webkitgtk::webprocess {
namespace {

using nlohmann::json;
namespace ext = veska::extensions;

// One packet at most; the UI process keeps its texts below it.
constexpr std::size_t kPacketLimit = 1 << 20;

struct Channel {
    int fd = -1;
    bool told = false;   // the first table came
    bool asked = false;  // the first request waited for it already
    std::vector<ext::InterestEntry> table;
    ext::DeadlineRule deadline;
    // Counted up before use, so the first id is 1: 0 is kept for "waiting for no answer" in
    // read_packets.
    long long next_id = 0;
    std::vector<char> buffer = std::vector<char>(kPacketLimit);
};

Channel channel;
RequestDecision decide_again = nullptr;  // the ad blocker's

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads the packets there are, waiting up to wait_ms for the answer to `waiting` (0: none). The
// answer, when it came.
std::optional<json> read_packets(int wait_ms, long long waiting) {
    // The end is fixed once, on the steady clock, so other packets do not lengthen the wait. With
    // wait_ms 200 and a late answer after 50 ms, the next poll waits at most 150.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        pollfd poll_fd{channel.fd, POLLIN, 0};
        // Past the end the timeout is 0, not negative, which would wait for good. Packets already
        // there are still read, so a call with wait_ms 0 catches up without blocking.
        const int ready = poll(&poll_fd, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready <= 0 || !(poll_fd.revents & POLLIN))
            return std::nullopt;
        const auto size =
            recv(channel.fd, channel.buffer.data(), channel.buffer.size(), MSG_DONTWAIT);
        if (size <= 0) {
            // The UI process went away: nobody listens any more.
            close(channel.fd);
            channel.fd = -1;
            channel.table.clear();
            return std::nullopt;
        }
        auto packet =
            json::parse(channel.buffer.data(), channel.buffer.data() + size, nullptr, false);
        if (!packet.is_object())
            continue;
        const auto kind = packet.value("t", "");
        if (kind == "table") {
            channel.table = ext::parse_interest_table(packet["listeners"].dump());
            channel.told = true;
            if (waiting == 0 && wait_ms > 0)
                return std::nullopt;  // what the first request waited for
        } else if (kind == "answer") {
            // Ids tell this request's answer from one that missed its deadline. While waiting for
            // 7, an answer for 6 is counted as late and the reading goes on.
            if (waiting != 0 && packet.value("id", 0LL) == waiting)
                return packet;
            // An answer after its request went on: that listener is alive again.
            channel.deadline.answered_late();
        }
    }
}

void send_packet(const json& packet) {
    // Header values need not be valid UTF-8; bad bytes are replaced, where the default handler
    // would throw.
    const auto text = packet.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() >= kPacketLimit)
        return;
    // The flags protect the web process: a full socket does not block it, and a vanished UI
    // process gives an error in place of SIGPIPE.
    send(channel.fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void apply_headers(WebKitURIRequest* request, const json& headers) {
    SoupMessageHeaders* soup = webkit_uri_request_get_http_headers(request);
    if (!soup || !headers.is_array())
        return;
    // The listener's list is the full new set, so a header it leaves out is removed.
    soup_message_headers_clear(soup);
    for (const auto& header : headers) {
        if (header.is_array() && header.size() == 2 && header[0].is_string() &&
            header[1].is_string())
            soup_message_headers_append(soup, header[0].get<std::string>().c_str(),
                                        header[1].get<std::string>().c_str());
    }
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected, gpointer) {
    if (channel.fd < 0)
        return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    // Only what goes to the network; the ad blocker's answers and local schemes stay out.
    if (!uri || !(g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:")))
        return FALSE;
    // Reads what came since the last request, so that the table is current and late answers are
    // counted before the wait is chosen.
    read_packets(0, 0);
    if (!channel.told && !channel.asked) {
        // The table is written as soon as the UI process has the channel: only the first
        // request of a new process may have to wait for it.
        channel.asked = true;
        read_packets(ext::DeadlineRule::kDeadlineMs, 0);
    }
    if (channel.table.empty())
        return FALSE;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
    const char* page_uri = webkit_web_page_get_uri(page);
    const char* from = redirected ? webkit_uri_response_get_uri(redirected) : nullptr;
    const bool document =
        page_uri && (g_str_equal(page_uri, uri) || (from && g_str_equal(page_uri, from)));
    const auto type = ext::guess_resource_type(accept ? accept : "", document);
    // A server's redirect is told when either address is watched.
    const auto wanted =
        std::max(ext::interest(channel.table, uri, type),
                 from ? ext::interest(channel.table, from, type) : ext::Interest::None);
    if (wanted == ext::Interest::None)
        return FALSE;

    json sent = json::array();
    if (headers) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char *name = nullptr, *value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value))
            sent.push_back({name, value});
    }
    const char* method = webkit_uri_request_get_http_method(request);
    const long long id = ++channel.next_id;
    // When the deadline rule gives 0, a listener that wants to answer is only told, and the
    // request goes on at once.
    const int wait_ms = wanted == ext::Interest::Wait ? channel.deadline.wait_ms() : 0;
    json packet = {{"t", "request"},
                   {"id", id},
                   {"page", webkit_web_page_get_id(page)},
                   {"url", uri},
                   {"method", method ? method : "GET"},
                   {"type", type},
                   {"headers", std::move(sent)},
                   {"wait", wait_ms > 0},
                   {"time", now_ms()}};
    if (!document && page_uri)
        packet["initiator"] = page_uri;
    if (from)
        packet["redirectedFrom"] = {{"url", from},
                                    {"status", webkit_uri_response_get_status_code(redirected)}};
    send_packet(packet);
    if (wait_ms == 0)
        return FALSE;

    const auto answer = read_packets(wait_ms, id);
    if (!answer) {
        channel.deadline.missed();
        return FALSE;
    }
    channel.deadline.answered_in_time();
    if (answer->value("cancel", false))
        return TRUE;  // WebKit cancels the load: the page sees it fail
    if (const auto redirect = answer->find("redirectUrl");
        redirect != answer->end() && redirect->is_string()) {
        webkit_uri_request_set_uri(request, redirect->get<std::string>().c_str());
        // The ad blocker has judged the old address, not this one, and its handler does not run
        // again for the same signal, so it is called directly. Its result ends the handling:
        // requestHeaders in the same answer are then not applied.
        if (decide_again)
            return decide_again(page, request, redirected, nullptr);
    }
    if (const auto replaced = answer->find("requestHeaders"); replaced != answer->end())
        apply_headers(request, *replaced);
    return FALSE;
}

}  // namespace

void start_web_requests(WebKitWebExtension* extension) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;  // no listener will hear this process's requests
    GUnixFDList* fds = g_unix_fd_list_new();
    const bool handed = g_unix_fd_list_append(fds, ends[1], nullptr) >= 0;
    // The fd list holds a duplicate, so this copy is closed in either case. Left open, it would
    // keep the other end alive here, and read_packets would not see the UI process go.
    close(ends[1]);
    if (!handed) {
        g_object_unref(fds);
        close(ends[0]);
        return;
    }
    channel.fd = ends[0];
    webkit_web_extension_send_message_to_context(
        extension,
        webkit_user_message_new_with_fd_list(blocking::kWebRequestChannelMessage, nullptr, fds),
        nullptr, nullptr, nullptr);
    g_object_unref(fds);
}

void watch_web_requests(WebKitWebPage* page, RequestDecision decision) {
    // One pointer serves the whole process, so the last call decides for all pages.
    decide_again = decision;
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace veska::webkitgtk::webprocess
