#include "filter/request_decision.hpp"

#include "filter/domain_list.hpp"
#include "filter/url.hpp"

namespace veska::filter {
namespace {

// host is domain itself, or ends with "." followed by domain.
bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
    if (host.size() == domain.size())
        return host == domain;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool is_subdomain(std::string_view host, std::string_view domain) {
    return host.size() > domain.size() && is_domain_or_subdomain(host, domain);
}

}  // namespace

bool is_advertising_host(std::string_view host) {
    if (host.empty())
        return false;
    for (const auto domain : advertising_domains()) {
        if (is_domain_or_subdomain(host, domain))
            return true;
    }
    return false;
}

bool is_video_ad(std::string_view host, std::string_view path) {
    const auto [main, embed] = kYouTubeDomains;
    if (!is_domain_or_subdomain(host, main) && !is_subdomain(host, embed))
        return false;
    for (const auto prefix : kVideoAdPaths) {
        if (path.starts_with(prefix))
            return true;
    }
    return false;
}

bool should_block(std::string_view url) {
    const auto parsed = url::parse(url);
    if (!parsed)
        return false;
    const auto host = parsed->hostname();
    if (host.empty())
        return false;
    return is_advertising_host(host) || is_video_ad(host, parsed->pathname());
}

}  // namespace veska::filter
