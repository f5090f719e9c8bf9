// What an extension's webRequest listener adds to one request, in the parts that are Veska's
// own: the web process's look at the interest table (every request pays it), and for a request a
// blocking listener sees, the round trip of the web process's wait: its report over a
// SOCK_SEQPACKET socket pair (as web_request_hook.cpp sends it), the other side's parse, the
// listener's filter and the details it would be called with, the answer's parse and combine,
// the answer back, and the web process's poll for it (web_request_hub.cpp's work, on a thread
// here instead of the UI process's main loop). Not in it: the background's JavaScript call
// (webkit_web_view_call_async_javascript_function and the listener), which only the real
// program shows.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/request_mix.hpp"
#include "extensions/runtime/web_request.hpp"

namespace {

namespace ext = veska::extensions;
using nlohmann::json;

const ext::Manifest& blocking_manifest() {
    static const ext::Manifest manifest = [] {
        ext::Manifest made;
        made.manifest_version = 2;
        made.text = R"({"permissions":["webRequest","webRequestBlocking","<all_urls>"]})";
        return made;
    }();
    return manifest;
}

ext::WebRequestListener listener_for(const char* urls, bool blocking) {
    const auto registration =
        std::string(R"({"id":1,"event":"onBeforeRequest","filter":{"urls":)") + urls +
        R"(},"extraInfoSpec":)" + (blocking ? R"(["blocking"])" : "[]") + "}";
    return *ext::parse_listener(registration, blocking_manifest()).listener;
}

// Ten extensions' listeners of typical filters, none of which covers the mix's hosts.
std::vector<ext::InterestEntry> table_of_misses() {
    std::vector<ext::WebRequestListener> listeners;
    for (int i = 0; i < 10; ++i)
        listeners.push_back(
            listener_for(("[\"*://*.site" + std::to_string(i) + ".test/*\", \"https://a" +
                          std::to_string(i) + ".test/api/*\"]")
                             .c_str(),
                         i % 2 == 0));
    std::vector<ext::InterestSource> sources;
    for (const auto& listener : listeners)
        sources.push_back({{"<all_urls>"}, &listener});
    return ext::parse_interest_table(ext::interest_table(sources));
}

void BM_InterestNoListener(benchmark::State& state) {
    const auto urls = veska::bench::request_mix();
    const std::vector<ext::InterestEntry> table;
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ext::interest(table, urls[i++ % urls.size()], "image"));
}
BENCHMARK(BM_InterestNoListener);

void BM_InterestTenListenersMissed(benchmark::State& state) {
    const auto urls = veska::bench::request_mix();
    const auto table = table_of_misses();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ext::interest(table, urls[i++ % urls.size()], "image"));
}
BENCHMARK(BM_InterestTenListenersMissed);

// The UI side of the channel: answers every report as web_request_hub.cpp does.
void answer_reports(int fd, const ext::WebRequestListener& listener) {
    std::vector<char> buffer(1 << 20);
    const std::vector<ext::MatchPattern> hosts = ext::parse_patterns({"<all_urls>"});
    for (;;) {
        const auto size = recv(fd, buffer.data(), buffer.size(), 0);
        if (size <= 0)
            return;
        const auto packet = json::parse(buffer.data(), buffer.data() + size);
        ext::WebRequest request;
        request.request_id = std::to_string(packet["id"].get<long long>());
        request.url = packet["url"];
        request.type = packet["type"];
        request.tab_id = 1;
        ext::BlockingAnswer answer;
        if (ext::listener_sees(listener, hosts, request)) {
            const auto details = ext::web_request_details(request, listener.event, listener);
            benchmark::DoNotOptimize(details);
            ext::combine(answer, ext::parse_blocking_answer(R"({"cancel":false})", listener.event));
        }
        const auto text =
            json{{"t", "answer"}, {"id", packet["id"]}, {"cancel", answer.cancel}}.dump();
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
}

void BM_BlockingRoundTrip(benchmark::State& state) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const auto listener = listener_for(R"(["<all_urls>"])", true);
    std::thread ui(answer_reports, ends[1], listener);
    const auto urls = veska::bench::request_mix();
    std::vector<char> buffer(1 << 20);
    long long id = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& url = urls[i++ % urls.size()];
        const json packet = {{"t", "request"},
                             {"id", ++id},
                             {"page", 1},
                             {"url", url},
                             {"method", "GET"},
                             {"type", "image"},
                             {"headers", json::array({json::array({"Accept", "image/*"})})},
                             {"wait", true},
                             {"time", 0}};
        const auto text = packet.dump();
        send(ends[0], text.data(), text.size(), MSG_NOSIGNAL);
        pollfd poll_fd{ends[0], POLLIN, 0};
        poll(&poll_fd, 1, ext::DeadlineRule::kDeadlineMs);
        const auto size = recv(ends[0], buffer.data(), buffer.size(), MSG_DONTWAIT);
        const auto answer = json::parse(buffer.data(), buffer.data() + size);
        benchmark::DoNotOptimize(answer.value("cancel", false));
    }
    shutdown(ends[0], SHUT_RDWR);
    ui.join();
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(BM_BlockingRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
