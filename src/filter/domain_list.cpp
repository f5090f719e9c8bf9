/*
 * Keeps the domain list as one string literal and cuts it into views on first use; they point into
 * the literal, so they stay valid for the whole run. Adjacent literals join with nothing between
 * them, so a line of the list without its closing space would fuse two hosts into one entry. The
 * lookup in request_decision.cpp compares entries byte for byte in a table of 512 slots, and its
 * probing ends only at an empty slot, so the list must stay below 512 entries.
 */
#include "filter/domain_list.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace veska::filter {
namespace {

// Real advertising and analytics hosts. Three entries are subdomains of others on purpose
// (stats.g.doubleclick.net, pagead2.googlesyndication.com, ssl.google-analytics.com).
constexpr std::string_view kDomains =
    "doubleclick.net stats.g.doubleclick.net googlesyndication.com "
    "pagead2.googlesyndication.com googleadservices.com google-analytics.com "
    "ssl.google-analytics.com googletagmanager.com googletagservices.com "
    "adservice.google.com adservice.google.com.au analytics.google.com app-measurement.com "
    "2mdn.net admob.com adnxs.com adsrvr.org advertising.com amazon-adsystem.com taboola.com "
    "outbrain.com criteo.com criteo.net rubiconproject.com pubmatic.com openx.net "
    "casalemedia.com indexww.com scorecardresearch.com quantserve.com quantcount.com "
    "moatads.com adform.net smartadserver.com yieldmo.com sharethrough.com teads.tv "
    "spotxchange.com contextweb.com bidswitch.net 3lift.com media.net adcolony.com "
    "applovin.com chartbeat.com chartbeat.net hotjar.com mixpanel.com nr-data.net "
    "optimizely.com crazyegg.com mouseflow.com fullstory.com clarity.ms adroll.com zedo.com "
    "serving-sys.com revcontent.com mgid.com propellerads.com popads.net adsterra.com "
    "exoclick.com trafficjunky.net zemanta.com yieldlab.net adition.com ligatus.com "
    "plista.com ioam.de xiti.com etracker.com webtrekk.net emetriq.de theadex.com "
    "bat.bing.com mc.yandex.ru ads.yahoo.com ads.linkedin.com analytics.tiktok.com "
    "connect.facebook.net an.facebook.com ct.pinterest.com analytics.twitter.com "
    "events.redditmedia.com unityads.unity3d.com api.segment.io js-agent.newrelic.com "
    "cdn.mxpnl.com adup-tech.com yieldlove.com flurry.com inmobi.com mopub.com vungle.com "
    "chartboost.com tapjoy.com appsflyer.com adjust.com branch.io kochava.com omtrdc.net "
    "demdex.net everesttech.net krxd.net bluekai.com exelator.com rlcdn.com agkn.com "
    "tapad.com lijit.com sovrn.com gumgum.com onetag-sys.com 33across.com undertone.com "
    "innovid.com springserve.com connatix.com adthrive.com mediavine.com ezoic.net "
    "carbonads.net buysellads.com infolinks.com adriver.ru ads-twitter.com doubleverify.com "
    "adsafeprotected.com permutive.com";

}  // namespace

std::string_view advertising_domain_text() {
    return kDomains;
}

std::span<const std::string_view> advertising_domains() {
    // Initialised once, by the first caller, even when several threads arrive together. The vector
    // never changes after that, so the returned span stays valid.
    static const std::vector<std::string_view> domains = split_at_white_space(kDomains);
    return domains;
}

// In "ab  c" the space at 2 ends "ab" and moves start to 3; the space at 3 finds nothing before it
// and moves start to 4, where "c" begins. Empty text gives no pieces. Offsets are 32-bit, so text
// must be shorter than 2 GiB.
std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t here = index;
        UChar32 c = 0;
        // Moves index past the whole character, while here keeps its first byte, where a piece
        // would end. A no-break space at 1 takes bytes 1 and 2, so the next piece starts at 3.
        U8_NEXT(bytes, index, length, c);
        // Ill-formed bytes (c < 0) are no white space and stay in their piece.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (here > start)
                pieces.push_back(text.substr(start, here - start));
            start = index;
        }
    }
    // The last piece has no white space after it, so the loop has not added it.
    if (length > start)
        pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace veska::filter
