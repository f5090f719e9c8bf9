// Cost of the ad blocker's request decision (URL parsing included) per request, on a mix of
// request URLs like those a browsing session sends: ad and tracker hosts and their subdomains,
// ordinary sites, long query strings, IDN hosts, YouTube's ad and video endpoints. Also counts
// heap allocations per request: the C++ ones and ICU's own (which go around operator new).

#include <benchmark/benchmark.h>
#include <unicode/uclean.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "filter/request_decision.hpp"
#include "filter/request_fast_path.hpp"
#include "request_mix.hpp"

namespace {

std::atomic<std::size_t> allocations{0};

// ICU's allocation functions, counted like operator new.
void* icu_alloc(const void*, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void* icu_realloc(const void*, void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::realloc(p, size);
}
void icu_free(const void*, void* p) {
    std::free(p);
}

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
    std::size_t fast = 0;
    for (const auto& url : urls) {
        fast += veska::filter::fast_request_parts(url) ? 1 : 0;
    }
    state.counters["fast_path_share"] =
        static_cast<double>(fast) / static_cast<double>(urls.size());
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

// Unicode hosts the URL parser has not seen lately: each one goes through ICU's conversion,
// which the parser otherwise remembers for a host's next requests.
void should_block_new_idn_hosts(benchmark::State& state) {
    std::vector<std::string> urls;
    for (int i = 0; i < 4096; ++i) {
        urls.push_back("https://www.bücher" + std::to_string(i) + ".de/index.html");
    }
    std::size_t index = 0;
    const auto allocations_before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(veska::filter::should_block(urls[index]));
        if (++index == urls.size())
            index = 0;
    }
    state.counters["allocs_per_request"] =
        static_cast<double>(allocations.load() - allocations_before) /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(should_block_new_idn_hosts);

}  // namespace

int main(int argc, char** argv) {
    // Before ICU's first allocation, so that every one of them is counted.
    UErrorCode status = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, icu_alloc, icu_realloc, icu_free, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "ICU's allocations cannot be counted: %s\n", u_errorName(status));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
