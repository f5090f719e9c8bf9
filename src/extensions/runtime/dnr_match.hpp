#pragma once
// Whether a rule of declarativeNetRequest matches a request, and what the rules of all
// extensions together do with it, in Chromium's order: per extension the matching rule of the
// highest priority wins, at one priority allow before allowAllRequests, block, upgradeScheme
// and redirect; across extensions a block wins over a redirect or upgrade, and of two
// redirects the one of the extension installed last. Header changes come from every matching
// modifyHeaders rule above the priority of the extension's winning allow rule.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/runtime/dnr_rules.hpp"

namespace veska::extensions::dnr {

// Chromium's urlFilter: "||" anchors at the host or one of its parent domains, "|" at the
// start or the end, "^" is a separator (anything but a letter, digit, "_", "-", ".", "%")
// or the end, "*" any run of characters; without anchors the filter is found anywhere.
bool url_filter_matches(std::string_view filter, std::string_view url, bool case_sensitive);

// domain itself or below it.
bool domain_matches(std::string_view host, std::string_view domain);

struct Request {
    std::string url;        // without fragment
    std::string method;     // lower case
    std::string initiator;  // the document's address; empty: none (a typed address)
    std::string top;        // the top document's address, for allowAllRequests
    // The types the request may be: a web process tells main and sub frames, style sheets
    // and images apart, the rest only as a group.
    std::uint32_t types = 0;  // bit (1 << ResourceType)
};

inline constexpr std::uint32_t bit(ResourceType type) {
    return 1u << static_cast<int>(type);
}

bool matches(const Rule& rule, const Request& request);

struct ExtensionRules {
    std::string id;
    std::vector<Rule> rules;  // session, dynamic, then static rules
    // The addresses the extension has host access to; redirect and modifyHeaders act only
    // there (every action when all_need_hosts, "declarativeNetRequestWithHostAccess").
    std::vector<std::regex> hosts;
    bool all_need_hosts = false;
};

struct Decision {
    enum class Kind { None, Block, Allow, Upgrade, Redirect };
    Kind kind = Kind::None;
    std::string url;                            // Upgrade, Redirect: the new address
    std::vector<HeaderChange> request_headers;  // in the order they apply
};

// extensions: in their order of installation, oldest first.
Decision decide(const std::vector<ExtensionRules>& extensions, const Request& request);

// The redirect's target for a request the rule matched; nothing when it gives no valid URL,
// or one of another scheme than http, https and chrome-extension (never a file).
std::optional<std::string> redirect_target(const Rule& rule, std::string_view extension_id,
                                           std::string_view url);

// Applies the changes to a list of headers (names in any case).
void apply_header_changes(const std::vector<HeaderChange>& changes,
                          std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace veska::extensions::dnr

namespace veska::extensions::dnr {

// The rules of every extension as the UI process hands them to the web processes
// (web_process_rules in dnr_state.hpp); nothing for a text that is not such a list.
std::vector<ExtensionRules> read_rule_sets(std::string_view text);

}  // namespace veska::extensions::dnr
