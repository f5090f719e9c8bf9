#include "filter/socket_rules.hpp"

#include <string_view>

#include "filter/domain_list.hpp"

namespace veska::filter {
namespace {

// Any scheme, then optional user information, so that a listed name there matches nothing.
constexpr std::string_view kStart = "^[^:]*://([^/@]*@)?";
// After the host: the root's trailing dot (one, as the request decision takes it), an optional
// port, then the path, which a parsed URL always has.
constexpr std::string_view kHostEnd = "\\.?(:[0-9]*)?";

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '.')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> socket_url_filters() {
    std::vector<std::string> filters;
    // The host itself or any subdomain of it.
    for (const auto domain : advertising_domains()) {
        filters.push_back(std::string(kStart) + "([^/:@]*\\.)?" + escaped(domain) +
                          std::string(kHostEnd) + "/");
    }
    // The main domain with or without subdomains, the embed domain only below it.
    const std::string youtube_hosts[] = {
        "([^/:@]*\\.)?" + escaped(kYouTubeDomains[0]),
        "[^/:@]+\\." + escaped(kYouTubeDomains[1]),
    };
    for (const auto& host : youtube_hosts) {
        for (const auto path : kVideoAdPaths) {
            filters.push_back(std::string(kStart) + host + std::string(kHostEnd) + escaped(path));
        }
    }
    return filters;
}

std::string socket_rule_list() {
    std::string json = "[";
    for (const auto& filter : socket_url_filters()) {
        if (json.size() > 1)
            json += ',';
        json += R"({"trigger":{"url-filter":")";
        for (const char c : filter) {
            if (c == '\\' || c == '"')
                json += '\\';
            json += c;
        }
        json += R"(","resource-type":["websocket"]},"action":{"type":"block"}})";
    }
    json += ']';
    return json;
}

}  // namespace veska::filter
