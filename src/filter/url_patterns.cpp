/*
 * Builds wildcard patterns from the fixed domain and path lists, and matches text against such
 * patterns. Request patterns put stars around each name, so they select too much and leave the
 * answer to should_block. Socket patterns spell out scheme, host prefix, host end and path
 * instead, because no decision follows them.
 */
#include "filter/url_patterns.hpp"

#include <initializer_list>

#include "filter/domain_list.hpp"

namespace veska::filter {
namespace {

// The pieces one after the other (appended, which GCC 12 does not mistake for an overlap).
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const auto piece : pieces)
        text += piece;
    return text;
}

}  // namespace

std::vector<std::string> request_patterns() {
    std::vector<std::string> patterns;
    for (const auto domain : advertising_domains())
        patterns.push_back(joined({"*", domain, "*"}));
    for (const auto domain : kYouTubeDomains) {
        for (const auto path : kVideoAdPaths)
            patterns.push_back(joined({"*", domain, "*", path, "*"}));
    }
    return patterns;
}

std::vector<std::string> socket_url_patterns() {
    constexpr std::string_view kSchemes[] = {"ws://", "wss://"};
    // The host's end: nothing, or the root's dot, then a port or none, before the path.
    constexpr std::string_view kEnds[] = {"", ":*", ".", ".:*"};
    std::vector<std::string> patterns;
    // Adds eight patterns per call, two schemes times four host ends, so a listed domain with its
    // three prefixes yields 24.
    const auto add_host = [&](std::string_view before, std::string_view host,
                              std::string_view path) {
        for (const auto scheme : kSchemes) {
            for (const auto end : kEnds)
                patterns.push_back(joined({scheme, before, host, end, path, "*"}));
        }
    };
    for (const auto domain : advertising_domains()) {
        // The host itself (also after user information) and its subdomains.
        for (const auto before : {"", "*@", "*."})
            add_host(before, domain, "/");
    }
    for (const auto path : kVideoAdPaths) {
        for (const auto before : {"", "*@", "*."})
            add_host(before, kYouTubeDomains[0], path);
        // The bare embed domain is no YouTube host in is_video_ad, so only the subdomain prefix is
        // used.
        add_host("*.", kYouTubeDomains[1], path);
    }
    return patterns;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so that a '*' in text cannot use up the pattern's
        // star as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Retrying from the latest star is enough, as earlier pieces already matched as early
            // as possible. With "*ab*" and "aab", the try at 0 fails and the one at 1 matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace veska::filter
