#pragma once
// The ad blocker's decision as wildcard URL patterns, for engines that filter requests by
// pattern before an embedder sees them ('*' stands for any run of characters, '/' included, and
// nothing else is special). The patterns only bring requests to the decision, or refuse them
// where no decision can be asked for; what they let through must never be a request
// should_block blocks.

#include <string>
#include <string_view>
#include <vector>

namespace veska::filter {

// Coarse patterns of the requests to decide with should_block: a listed domain anywhere in the
// URL, and on either YouTube domain one of the video ad paths anywhere after it. Every URL
// should_block blocks matches one (any port, the root's trailing dot, user information); many
// others do too and are let through by the decision. One per listed domain, then per YouTube
// domain and path, in list order.
std::vector<std::string> request_patterns();

// Patterns of WebSocket handshakes (ws: and wss:) to refuse, for an engine whose request hook
// never sees them: exactly the hosts should_block blocks (a listed domain or a subdomain, with
// or without user information, port and trailing dot), and the video ad paths on the YouTube
// hosts it takes as such. Since '*' also crosses '/', a socket whose path carries ".<domain>/"
// or "@<domain>/" after a first '/' is refused as well: a blocked host is never reached, at
// the price of such rare paths on other hosts.
std::vector<std::string> socket_url_patterns();

// Whether text matches pattern, '*' matching any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace veska::filter
