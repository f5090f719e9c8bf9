#pragma once
// The request decision for WebSocket handshakes, as a rule list of WebKit's content blockers.
// WebKit sends WebSocket handshakes past every request hook an embedder has; its content
// blockers are the one place that sees them. The rules block exactly what should_block blocks:
// a listed host or a subdomain of it, on any port and with or without the root's trailing dot,
// and the video ad paths on YouTube hosts.

#include <string>
#include <vector>

namespace veska::filter {

// One regular expression per rule, in the dialect of WebKit's "url-filter" (a subset of
// ECMAScript: no alternation, no counted repetition), matched case-insensitively against the
// whole URL: one per listed domain, then one per YouTube domain and video ad path.
std::vector<std::string> socket_url_filters();

// The JSON rule list: each filter as a "block" rule for resource type "websocket".
std::string socket_rule_list();

}  // namespace veska::filter
