/*
 * Builds request URLs by drawing a path, a kind and then a host or a whole URL from small tables,
 * with one generator that every draw advances. Its seed is fixed, so repeated calls in a program
 * return the same list, and a draw added or removed changes the URLs after it. Three eighths of
 * the rounds pick an ad host and one eighth a YouTube URL, so the rules should block about 3/8 +
 * 1/8 * 2/5 = 42.5 percent.
 */
#pragma once
// The benchmark's mix of request URLs, shared with the test that checks the decision's fast path
// on exactly these URLs.

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace veska::bench {

// All of these are blocked: pagead2.googlesyndication.com and connect.facebook.net are list
// entries themselves, the others lie below one.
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
// None of these is blocked. notdoubleclick.net ends with the text of a listed domain, but no dot
// stands before it, so a plain ends-with test would get it wrong.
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
// Only the first and third are blocked. The second stops short of the /youtubei/v1/player/ad_break
// prefix, the fourth is on another domain, and the last has an ordinary path on the embed domain.
constexpr std::array<std::string_view, 5> kYouTube = {
    "https://www.youtube.com/api/stats/ads?ver=2&ns=yt&event=2&device=1&content_v=abc",
    "https://www.youtube.com/youtubei/v1/player?key=AIzaSy&prettyPrint=false",
    "https://www.youtube.com/pagead/viewthroughconversion/962985656/?backend=innertube",
    "https://rr3---sn-4g5e6nsz.googlevideo.com/videoplayback?expire=1700000000&itag=22",
    "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?autoplay=1"};

// Takes the generator by reference, so its draws move the caller's sequence on: one for the field
// count, 8 to 31, and two per field. Draws of 123 and 200045 make the first field p0=123%2F45&,
// and the last field keeps its & too.
inline std::string long_query(std::mt19937& random) {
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
inline std::vector<std::string> request_mix() {
    std::mt19937 random(20261218);
    std::vector<std::string> urls;
    for (int i = 0; i < 12000; ++i) {
        // Drawn in every round, even when the kind chosen below does not use it, as with a YouTube
        // URL.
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
                // The string constructor that takes a string_view is explicit, so push_back would
                // not compile here.
                urls.emplace_back(kYouTube[random() % kYouTube.size()]);
                break;
        }
    }
    return urls;
}

}  // namespace veska::bench
