// Host events per second through parse, dispatch and page-call building, against views that do
// nothing. The stream is what a browsing session produces most: ad-blocker hits, titles, page
// loads, tab switches, shortcuts, popups and extension notices.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/null_platform.hpp"
#include "host/dispatcher.hpp"
#include "host/host_state.hpp"

namespace veska::bench {
namespace {

std::vector<std::string> session_stream() {
    std::vector<std::string> stream;
    for (int round = 0; round < 50; ++round) {
        const auto tab = std::to_string(1 + round % 4);
        for (int i = 0; i < 12; ++i)
            stream.push_back("hit " + tab);
        stream.push_back("title " + tab + " Nachrichten, Wetter und Sport – \"Beispiel\" Portal");
        stream.push_back("source " + tab);
        stream.push_back("source " + tab);
        stream.push_back("show " + tab);
        stream.push_back("key 84");
        stream.push_back("key 76");
        stream.push_back("popup 0 https://www.example.com/ad?x=1&y=2");
        stream.push_back("panel 340");
        stream.push_back("panel 0");
        stream.push_back(
            "items 0 [[\"Dunkel \\\"Modus\\\"\",\"abcdefghijklmnopabcdefghijklmnop\"]]");
        stream.push_back("unknown 1 x");
        stream.push_back("back");
    }
    return stream;
}

void Dispatch(benchmark::State& bench) {
    NullFactory views;
    NullDesktop desktop;
    auto sink = std::make_shared<NullSink>();
    // The host state as start-up builds it; the data folder is only named, never written here.
    auto state =
        host::make_host_state({std::make_unique<NullWindow>(), platform::EventProxy(sink), &views,
                               &desktop, std::filesystem::temp_directory_path() / "veska-bench"})
            .value();
    // The ad blocker is off so that `source` measures the host, not the filter script's size.
    state.blocker->set(false);
    for (std::uint32_t id = 1; id <= 4; ++id) {
        state.tabs[id] = std::make_unique<NullView>();
    }
    state.active = 1;
    const auto stream = session_stream();
    platform::ControlFlow flow;
    for (auto _ : bench) {
        for (const auto& text : stream) {
            host::handle(state, {platform::Event::Kind::User, text}, flow);
        }
    }
    bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(stream.size()));
    benchmark::DoNotOptimize(static_cast<NullView*>(state.ui.get())->bytes);
}
BENCHMARK(Dispatch);

}  // namespace
}  // namespace veska::bench

BENCHMARK_MAIN();
