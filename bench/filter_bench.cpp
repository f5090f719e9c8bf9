// Cost of the ad blocker's request decision (URL parsing included) per request, on a mix of
// request URLs like those a browsing session sends: ad and tracker hosts and their subdomains,
// ordinary sites, long query strings, IDN hosts, YouTube's ad and video endpoints. Also counts
// heap allocations per request.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "filter/request_decision.hpp"
#include "request_mix.hpp"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; GCC cannot see that they pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using veska::bench::request_mix;

void should_block_mix(benchmark::State& state) {
    const auto urls = request_mix();
    std::size_t index = 0;
    std::size_t blocked = 0;
    const auto allocations_before = allocations.load();
    for (auto _ : state) {
        blocked += veska::filter::should_block(urls[index]) ? 1 : 0;
        if (++index == urls.size())
            index = 0;
    }
    const double requests = static_cast<double>(state.iterations());
    state.counters["allocs_per_request"] =
        static_cast<double>(allocations.load() - allocations_before) / requests;
    state.counters["blocked_share"] = static_cast<double>(blocked) / requests;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(should_block_mix)->Repetitions(5)->ReportAggregatesOnly(true);

// The domain and video rules alone, on the hosts of the same mix (no parsing).
void host_rules_mix(benchmark::State& state) {
    std::vector<std::string> hosts;
    for (const auto& url : request_mix()) {
        const auto begin = url.find("://") + 3;
        hosts.push_back(url.substr(begin, url.find_first_of("/?", begin) - begin));
    }
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(veska::filter::is_advertising_host(hosts[index]) ||
                                 veska::filter::is_video_ad(hosts[index], "/"));
        if (++index == hosts.size())
            index = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(host_rules_mix);

}  // namespace

BENCHMARK_MAIN();
