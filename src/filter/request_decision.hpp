#pragma once
// The request decision of the ad blocker: which request URLs are answered with an empty 204.

#include <string_view>

namespace veska::filter {

// Both rules take a host with one trailing "." (the root, "ad.example.") as the same host;
// with two or more it is another name.

// True when the serialised host is a listed advertising domain or a subdomain of one (joined by
// "."). Byte for byte, so hosts must already be in their serialised form.
bool is_advertising_host(std::string_view host);

// True when host is a YouTube host for the request rule and path begins with a video ad path.
// The bare embed domain is no YouTube host here.
bool is_video_ad(std::string_view host, std::string_view path);

// The whole decision for one request URL (UTF-8). Unparsable URLs and URLs without a host are
// never blocked.
bool should_block(std::string_view url);

}  // namespace veska::filter
