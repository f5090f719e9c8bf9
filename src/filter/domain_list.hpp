#pragma once
// The ad blocker's fixed data: the advertising domain list, the two YouTube domains and the video
// ad paths.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veska::filter {

// The advertising domain list as one text: 130 host names separated by single spaces.
std::string_view advertising_domain_text();

// The list read from that text once (split at white space), in list order.
std::span<const std::string_view> advertising_domains();

// YouTube: the main site domain, then the privacy-enhanced embed domain.
inline constexpr std::array<std::string_view, 2> kYouTubeDomains = {"youtube.com",
                                                                    "youtube-nocookie.com"};

// Path prefixes of YouTube's ad endpoints, tested in this order.
inline constexpr std::array<std::string_view, 5> kVideoAdPaths = {
    "/pagead/", "/api/stats/ads", "/get_midroll_info", "/youtubei/v1/player/ad_break",
    "/ptracking/ads/"};

// Splits text at every Unicode white-space character (UTF-8), skipping empty pieces. The pieces
// are views into text.
std::vector<std::string_view> split_at_white_space(std::string_view text);

}  // namespace veska::filter
