#include "filter/request_decision.hpp"

#include <algorithm>
#include <unordered_set>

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

// The listed domains for lookup, with the length range of the entries.
struct ListedDomains {
    std::unordered_set<std::string_view> names;
    std::size_t shortest = 0;
    std::size_t longest = 0;
};

const ListedDomains& listed_domains() {
    static const ListedDomains listed = [] {
        ListedDomains built;
        const auto domains = advertising_domains();
        built.names.insert(domains.begin(), domains.end());
        const auto [shortest, longest] =
            std::ranges::minmax(domains, {}, [](std::string_view domain) { return domain.size(); });
        built.shortest = shortest.size();
        built.longest = longest.size();
        return built;
    }();
    return listed;
}

}  // namespace

// A host is a listed entry or below one exactly when the host itself, or its text after one of
// its dots, is an entry. Looking up those few suffixes gives the same answer as comparing the
// host's ending with every entry, at a fraction of the cost.
bool is_advertising_host(std::string_view host) {
    const auto& listed = listed_domains();
    std::size_t start = 0;
    while (host.size() - start >= listed.shortest) {
        const auto suffix = host.substr(start);
        if (suffix.size() <= listed.longest && listed.names.contains(suffix))
            return true;
        const auto dot = host.find('.', start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return false;
}

bool is_video_ad(std::string_view host, std::string_view path) {
    const auto [main, embed] = kYouTubeDomains;
    if (!is_domain_or_subdomain(host, main) && !is_subdomain(host, embed))
        return false;
    return std::ranges::any_of(kVideoAdPaths,
                               [&](std::string_view prefix) { return path.starts_with(prefix); });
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
