#include "filter/request_decision.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/domain_list.hpp"
#include "filter/request_fast_path.hpp"
#include "url/url.hpp"

namespace veska::filter {
namespace {

// A name written with the root's trailing "." is the same host as without it. One dot only:
// "a.." is no name a resolver takes, so it cannot be the listed host.
std::string_view without_root_dot(std::string_view host) {
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return host;
}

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

// One step of FNV-1a. Hashing a host from its last byte towards its first gives the hash of
// every suffix on the way, so one pass finds every suffix that could be an entry.
constexpr std::uint32_t kHashStart = 2166136261u;
constexpr std::uint32_t hash_step(std::uint32_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}

std::uint32_t suffix_hash(std::string_view text) {
    std::uint32_t hash = kHashStart;
    for (auto c = text.rbegin(); c != text.rend(); ++c) {
        hash = hash_step(hash, *c);
    }
    return hash;
}

// The listed domains in an open-addressing table keyed by that hash, with the length range of
// the entries.
struct ListedDomains {
    static constexpr std::size_t kSlots = 512;  // a power of two, four times the list at least
    static constexpr std::int16_t kEmpty = -1;

    std::span<const std::string_view> domains;
    std::array<std::int16_t, kSlots> entry{};
    std::array<std::uint32_t, kSlots> hash{};
    std::size_t shortest = 0;
    std::size_t longest = 0;

    bool contains(std::uint32_t suffix_hash, std::string_view suffix) const {
        for (std::size_t slot = suffix_hash & (kSlots - 1); entry[slot] != kEmpty;
             slot = (slot + 1) & (kSlots - 1)) {
            if (hash[slot] == suffix_hash &&
                domains[static_cast<std::size_t>(entry[slot])] == suffix) {
                return true;
            }
        }
        return false;
    }
};

const ListedDomains& listed_domains() {
    static const ListedDomains listed = [] {
        ListedDomains built;
        built.domains = advertising_domains();
        built.entry.fill(ListedDomains::kEmpty);
        for (std::size_t i = 0; i < built.domains.size(); ++i) {
            const std::uint32_t hash = suffix_hash(built.domains[i]);
            std::size_t slot = hash & (ListedDomains::kSlots - 1);
            while (built.entry[slot] != ListedDomains::kEmpty) {
                slot = (slot + 1) & (ListedDomains::kSlots - 1);
            }
            built.entry[slot] = static_cast<std::int16_t>(i);
            built.hash[slot] = hash;
        }
        const auto [shortest, longest] = std::ranges::minmax(
            built.domains, {}, [](std::string_view domain) { return domain.size(); });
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
    host = without_root_dot(host);
    const auto& listed = listed_domains();
    std::uint32_t hash = kHashStart;
    for (std::size_t begin = host.size(); begin-- > 0;) {
        hash = hash_step(hash, host[begin]);
        const std::size_t length = host.size() - begin;
        if (length > listed.longest) {
            break;
        }
        if ((begin == 0 || host[begin - 1] == '.') && length >= listed.shortest &&
            listed.contains(hash, host.substr(begin))) {
            return true;
        }
    }
    return false;
}

bool is_video_ad(std::string_view host, std::string_view path) {
    host = without_root_dot(host);
    const auto [main, embed] = kYouTubeDomains;
    if (!is_domain_or_subdomain(host, main) && !is_subdomain(host, embed))
        return false;
    return std::ranges::any_of(kVideoAdPaths,
                               [&](std::string_view prefix) { return path.starts_with(prefix); });
}

bool should_block(std::string_view url) {
    // Most request URLs can be read without the parser, which costs far more than the rules.
    if (const auto parts = fast_request_parts(url)) {
        return is_advertising_host(parts->host) || is_video_ad(parts->host, parts->path);
    }
    const auto parsed = url::parse(url);
    if (!parsed)
        return false;
    const auto host = parsed->hostname();
    if (host.empty())
        return false;
    return is_advertising_host(host) || is_video_ad(host, parsed->pathname());
}

}  // namespace veska::filter
