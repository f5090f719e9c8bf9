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

constexpr std::array<std::string_view, 12> kAdHosts = {"securepubads.g.doubleclick.net",
                                                       "pagead2.googlesyndication.com",
                                                       "www.google-analytics.com",
                                                       "www.googletagmanager.com",
                                                       "cdn.taboola.com",
                                                       "widgets.outbrain.com",
                                                       "static.criteo.net",
                                                       "ib.adnxs.com",
                                                       "c.amazon-adsystem.com",
                                                       "script.hotjar.com",
                                                       "sb.scorecardresearch.com",
                                                       "connect.facebook.net"};
constexpr std::array<std::string_view, 14> kSites = {
    "www.spiegel.de",     "www.zeit.de",
    "cdn.jsdelivr.net",   "fonts.gstatic.com",
    "www.wikipedia.org",  "upload.wikimedia.org",
    "github.com",         "avatars.githubusercontent.com",
    "www.example.com",    "static.xx.fbcdn.net",
    "i.ytimg.com",        "www.heise.de",
    "notdoubleclick.net", "img.tagesschau.de"};
constexpr std::array<std::string_view, 4> kIdnHosts = {"www.bücher.de", "straße.example",
                                                       "münchen.de", "例え.jp"};
constexpr std::array<std::string_view, 6> kPaths = {"/",
                                                    "/index.html",
                                                    "/assets/app.3f9a1c.js",
                                                    "/images/hero@2x.webp",
                                                    "/api/v2/items",
                                                    "/wp-content/themes/site/style.css?ver=6.4.2"};
constexpr std::array<std::string_view, 5> kYouTube = {
    "https://www.youtube.com/api/stats/ads?ver=2&ns=yt&event=2&device=1&content_v=abc",
    "https://www.youtube.com/youtubei/v1/player?key=AIzaSy&prettyPrint=false",
    "https://www.youtube.com/pagead/viewthroughconversion/962985656/?backend=innertube",
    "https://rr3---sn-4g5e6nsz.googlevideo.com/videoplayback?expire=1700000000&itag=22",
    "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?autoplay=1"};

std::string long_query(std::mt19937& random) {
    std::string query = "?";
    const int fields = 8 + static_cast<int>(random() % 24);
    for (int i = 0; i < fields; ++i) {
        query.append("p").append(std::to_string(i)).append("=");
        query.append(std::to_string(random())).append("%2F");
        query.append(std::to_string(random() % 100000)).append("&");
    }
    return query;
}

// 12,000 URLs: about a quarter ads, half ordinary, the rest IDN, YouTube and long queries.
std::vector<std::string> request_mix() {
    std::mt19937 random(20261218);
    std::vector<std::string> urls;
    for (int i = 0; i < 12000; ++i) {
        const auto path = kPaths[random() % kPaths.size()];
        switch (random() % 8) {
            case 0:
            case 1:
                urls.push_back("https://" + std::string(kAdHosts[random() % kAdHosts.size()]) +
                               std::string(path));
                break;
            case 2:
                urls.push_back("https://" + std::string(kAdHosts[random() % kAdHosts.size()]) +
                               "/collect" + long_query(random));
                break;
            case 3:
            case 4:
            case 5:
                urls.push_back("https://" + std::string(kSites[random() % kSites.size()]) +
                               std::string(path));
                break;
            case 6:
                urls.push_back("https://" + std::string(kIdnHosts[random() % kIdnHosts.size()]) +
                               std::string(path));
                break;
            default:
                urls.emplace_back(kYouTube[random() % kYouTube.size()]);
                break;
        }
    }
    return urls;
}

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
