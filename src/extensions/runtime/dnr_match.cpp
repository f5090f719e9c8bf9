/*
 * Decides what the rules of several extensions do to one request, and carries out the parts of
 * that decision. decide() runs the rules of each extension through matches() and permitted(),
 * keeps one winner per extension, then settles between the winners and asks redirect_target() for
 * a redirect's new address. Header changes are gathered in the same pass and returned with the
 * decision; apply_header_changes() puts them on a header list in that order. read_rule_sets()
 * builds the input from JSON, and the order of its entries counts, because decide() gives the last
 * extension the first say. No state is kept between calls.
 */
#include "extensions/runtime/dnr_match.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "url/url.hpp"

namespace veska::extensions::dnr {

namespace {

// Takes an unsigned char because std::isalnum is undefined for the negative values a plain char
// can hold. So ":", "/", "?", "=" and "&" separate, while "." and "-" do not.
bool separator(unsigned char c) {
    return !(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '%');
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The glob of a urlFilter's body from pattern[p] against url[u]; right: the end is anchored.
bool glob(std::string_view pattern, std::size_t p, std::string_view url, std::size_t u,
          bool right) {
    // Pattern and address advance in step, one byte each. "ads^" against "ads/x" from 0: three
    // equal letters, then "/" passes as the separator and the pattern is used up, which is a match
    // unless the end is anchored.
    while (p < pattern.size()) {
        const char c = pattern[p];
        // A run of stars means the same as one star, so it is skipped whole; otherwise each star
        // would add its own level of recursion.
        if (c == '*') {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            if (p == pattern.size())
                return true;  // the rest of the address, whatever it is
            // Tries the rest of the pattern at each later position, url.size() included: "a*^"
            // matches "abc" only there, where "^" stands for the end.
            for (std::size_t at = u; at <= url.size(); ++at) {
                if (glob(pattern, p, url, at, right))
                    return true;
            }
            return false;
        }
        if (c == '^') {
            // Only the pattern moves on here, as there is no byte to consume. A filter ending in
            // "^" can therefore match an address that stops right before it.
            if (u == url.size()) {
                ++p;  // the end counts as a separator
                continue;
            }
            if (!separator(static_cast<unsigned char>(url[u])))
                return false;
        } else if (u == url.size() || url[u] != c) {
            return false;
        }
        ++p;
        ++u;
    }
    // The pattern is used up. Without a right anchor leftover address text is fine; with one, the
    // address has to be used up too.
    return !right || u == url.size();
}

// The host of an address as the filter sees it: after "scheme://" and any user part.
std::pair<std::size_t, std::size_t> host_range(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {std::string_view::npos, 0};
    std::size_t begin = scheme + 3;
    std::size_t end = url.find_first_of("/?#", begin);
    if (end == std::string_view::npos)
        end = url.size();
    // Looked for only inside the part before the path, so an "@" in a path or query is not taken
    // for the end of a user name.
    const auto at = url.substr(begin, end - begin).rfind('@');
    if (at != std::string_view::npos)
        begin += at + 1;
    return {begin, end};
}

std::string host_of(std::string_view address) {
    const auto parsed = url::parse(address);
    if (!parsed)
        return {};
    std::string host(parsed->hostname());
    // "a.com." names the same host as "a.com", and without this step it would miss rules written
    // for the latter. The size test keeps a lone "." from becoming empty.
    if (host.size() > 1 && host.back() == '.')
        host.pop_back();
    return host;
}

// An empty list gives false. Callers for which an empty list means "no restriction" must test for
// that before they ask.
bool any_domain(std::string_view host, const std::vector<std::string>& domains) {
    return std::any_of(domains.begin(), domains.end(),
                       [&](const std::string& domain) { return domain_matches(host, domain); });
}

// The last two labels: a stand-in for the registrable domain without a public suffix list.
std::string_view site_of(std::string_view host) {
    const auto last = host.rfind('.');
    if (last == std::string_view::npos || last == 0)
        return host;
    const auto second = host.rfind('.', last - 1);
    return second == std::string_view::npos ? host : host.substr(second + 1);
}

// matches() turns a method that is not listed here into "other", the name rules use for the rest.
constexpr std::string_view kKnownMethods[] = {"connect", "delete", "get",  "head",
                                              "options", "patch",  "post", "put"};

// The lower rank wins at equal priority. This leans on the order of ActionType, the same as in
// kActionNames: allow is 0, allowAllRequests 1, block 2, upgradeScheme 3, redirect 4.
int rank(ActionType type) {
    return static_cast<int>(type);
}

bool permitted(const ExtensionRules& extension, const Rule& rule, std::string_view url) {
    // Allow, block and upgradeScheme need no host access unless the whole extension is bound to
    // it. Where access is needed, an extension with an empty host list gets nothing, since any_of
    // over no elements is false.
    const bool needs = extension.all_need_hosts || rule.action == ActionType::Redirect ||
                       rule.action == ActionType::ModifyHeaders;
    if (!needs)
        return true;
    // std::regex_search has no overload for a string_view, hence the copy.
    const std::string text(url);
    return std::any_of(extension.hosts.begin(), extension.hosts.end(),
                       [&](const std::regex& host) { return std::regex_search(text, host); });
}

std::string encode_component(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Works on bytes, so a character of several UTF-8 bytes becomes several escapes. "/" is
        // 0x2F: the high half gives "2", the low half "F", together "%2F".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> transformed(const Transform& transform, std::string_view address) {
    const auto parsed = url::parse(address);
    if (!parsed)
        return std::nullopt;
    // A part the transform leaves out is taken from the address. One given as an empty string
    // replaces it all the same, so a port of "" drops the port.
    std::string scheme = transform.scheme ? *transform.scheme : std::string(parsed->scheme());
    std::string user = transform.username ? *transform.username : std::string(parsed->username());
    std::string password =
        transform.password ? *transform.password : std::string(parsed->password());
    std::string host = transform.host ? *transform.host : std::string(parsed->hostname());
    std::string port = transform.port ? *transform.port : std::string(parsed->port());
    std::string path = transform.path ? *transform.path : std::string(parsed->pathname());
    std::string query = std::string(parsed->search());
    std::string fragment = transform.fragment ? *transform.fragment : std::string(parsed->hash());
    if (transform.query) {
        query = *transform.query;
    } else if (transform.has_query_transform) {
        // The whole part is kept beside its key so that parameters the transform leaves alone go
        // back exactly as they were written.
        std::vector<std::pair<std::string, std::string>> params;  // key, whole "k=v" part
        // search() carries its leading "?", which is dropped here. The test for empty is needed
        // because substr(1) on an empty view throws.
        std::string_view rest =
            query.empty() ? std::string_view() : std::string_view(query).substr(1);
        while (!rest.empty()) {
            const auto amp = rest.find('&');
            // find() may give npos in both places, and substr() then takes everything left:
            // "a=1&b" becomes the keys "a" and "b" with the parts "a=1" and "b".
            const auto part = rest.substr(0, amp);
            params.emplace_back(std::string(part.substr(0, part.find('='))), std::string(part));
            rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        }
        std::erase_if(params, [&](const auto& param) {
            return std::find(transform.remove_params.begin(), transform.remove_params.end(),
                             param.first) != transform.remove_params.end();
        });
        // Runs after the removals. With "?a=1&b=2", b removed and c added as "x y", the parts are
        // "a=1" and "c=x%20y", so the query becomes "?a=1&c=x%20y". Only the first parameter with
        // the key is replaced.
        for (const auto& add : transform.add_or_replace_params) {
            const auto text = encode_component(add.key) + "=" + encode_component(add.value);
            const auto found = std::find_if(params.begin(), params.end(), [&](const auto& param) {
                return param.first == add.key;
            });
            if (found != params.end())
                found->second = text;
            else if (!add.replace_only)
                params.emplace_back(add.key, text);
        }
        // Starting from an empty query gives the first part its "?" and the later ones "&". If no
        // parameter is left, no lone "?" stays behind.
        query.clear();
        for (const auto& param : params)
            query += (query.empty() ? "?" : "&") + param.second;
    }
    std::string out = scheme + "://";
    if (!user.empty() || !password.empty())
        out += user + (password.empty() ? "" : ":" + password) + "@";
    out += host;
    if (!port.empty())
        out += ":" + port;
    if (!path.empty() && path.front() != '/')
        out += "/";
    out += path + query + fragment;
    // The pieces were joined as plain text, so the result is parsed again: that puts it in normal
    // form and turns a combination that is no valid URL into nullopt.
    const auto result = url::parse(out);
    if (!result)
        return std::nullopt;
    return std::string(result->href());
}

}  // namespace

bool domain_matches(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

bool url_filter_matches(std::string_view filter_in, std::string_view url_in, bool case_sensitive) {
    const std::string filter = case_sensitive ? std::string(filter_in) : lower(filter_in);
    const std::string url = case_sensitive ? std::string(url_in) : lower(url_in);
    std::string_view body = filter;
    enum class Left { None, Start, Domain } left = Left::None;
    // "||" has to be tested before "|", because a filter that starts with two bars also starts
    // with one.
    if (body.starts_with("||")) {
        left = Left::Domain;
        body.remove_prefix(2);
    } else if (body.starts_with("|")) {
        left = Left::Start;
        body.remove_prefix(1);
    }
    bool right = false;
    // Looked for after the left anchor is gone, so the single bar of the filter "|" is not counted
    // twice. Its body is then empty and matches at the start of any address.
    if (body.ends_with("|")) {
        right = true;
        body.remove_suffix(1);
    }
    switch (left) {
        case Left::Start:
            return glob(body, 0, url, 0, right);
        case Left::Domain: {
            const auto [begin, end] = host_range(url);
            if (begin == std::string_view::npos)
                return false;
            for (std::size_t at = begin; at < end; ++at) {
                if ((at == begin || url[at - 1] == '.') && glob(body, 0, url, at, right))
                    return true;
            }
            return false;
        }
        case Left::None:
            // The end position is tried as well: "^|" can match there, with "^" standing for the
            // end of the address.
            for (std::size_t at = 0; at <= url.size(); ++at) {
                if (glob(body, 0, url, at, right))
                    return true;
            }
            return false;
    }
    return false;
}

bool matches(const Rule& rule, const Request& request) {
    const auto& condition = rule.condition;
    // Builds a mask with the bit numbers of Request::types. A rule for script (3) and image (4)
    // gives 8 + 16 = 24. One shared bit is enough, since a request may carry several types it
    // could be.
    std::uint32_t types = 0;
    for (int i = 0; i < kResourceTypes; ++i) {
        if (condition.types[i])
            types |= 1u << i;
    }
    if ((types & request.types) == 0)
        return false;
    if (!condition.tab_ids.empty())
        return false;  // Veska's tabs have no ids for extensions
    if (condition.url_filter &&
        !url_filter_matches(*condition.url_filter, request.url, condition.case_sensitive))
        return false;
    // Runs on the address as it came, without lower-casing: rule_of() has already put the rule's
    // case setting into the compiled expression.
    if (rule.regex && !std::regex_search(request.url, *rule.regex))
        return false;
    // The address is parsed only when a rule has such a list. A host on both lists is refused, as
    // the exclusion is tested whatever the first list said.
    if (!condition.request_domains.empty() || !condition.excluded_request_domains.empty()) {
        const auto host = host_of(request.url);
        if (!condition.request_domains.empty() && !any_domain(host, condition.request_domains))
            return false;
        if (any_domain(host, condition.excluded_request_domains))
            return false;
    }
    // Stays empty for a request without an initiator or with one that does not parse. Such a
    // request fails a rule that lists initiator domains, yet passes one that only excludes some.
    const auto initiator = request.initiator.empty() ? std::string() : host_of(request.initiator);
    if (!condition.initiator_domains.empty() &&
        (initiator.empty() || !any_domain(initiator, condition.initiator_domains)))
        return false;
    if (!initiator.empty() && any_domain(initiator, condition.excluded_initiator_domains))
        return false;
    if (!condition.request_methods.empty() || !condition.excluded_request_methods.empty()) {
        const bool known = std::find(std::begin(kKnownMethods), std::end(kKnownMethods),
                                     request.method) != std::end(kKnownMethods);
        const std::string method = known ? request.method : "other";
        const auto& in = condition.request_methods;
        const auto& out = condition.excluded_request_methods;
        if (!in.empty() && std::find(in.begin(), in.end(), method) == in.end())
            return false;
        if (std::find(out.begin(), out.end(), method) != out.end())
            return false;
    }
    // site_of() returns a view into the temporary string from host_of(). That holds until the end
    // of the full expression, so the comparison must stay within this one statement.
    if (condition.domain_type != DomainType::Any) {
        // A request without an initiator (an address the user gave) is first-party.
        const bool first = initiator.empty() || site_of(initiator) == site_of(host_of(request.url));
        if (first != (condition.domain_type == DomainType::FirstParty))
            return false;
    }
    return true;
}

std::optional<std::string> redirect_target(const Rule& rule, std::string_view extension_id,
                                           std::string_view address) {
    const auto& redirect = rule.redirect;
    std::string target;
    if (redirect.url) {
        target = *redirect.url;
    } else if (redirect.extension_path) {
        target = "chrome-extension://" + std::string(extension_id) + *redirect.extension_path;
    } else if (redirect.transform) {
        auto out = transformed(*redirect.transform, address);
        if (!out)
            return std::nullopt;
        target = std::move(*out);
    } else if (redirect.regex_substitution && rule.regex) {
        // The match results hold iterators into this string, so it has to be a named copy that
        // lives until prefix() and suffix() have been read.
        const std::string text(address);
        std::smatch found;
        if (!std::regex_search(text, found, *rule.regex))
            return std::nullopt;
        std::string replaced;
        const auto& pattern = *redirect.regex_substitution;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '\\' && i + 1 < pattern.size() &&
                std::isdigit(static_cast<unsigned char>(pattern[i + 1]))) {
                // One digit is read, so "\12" is group 1 followed by a "2", and "\0" is the whole
                // match. A group the expression does not have gives an empty string.
                replaced += found[pattern[i + 1] - '0'].str();
                ++i;
            } else if (pattern[i] == '\\' && i + 1 < pattern.size() && pattern[i + 1] == '\\') {
                replaced += '\\';
                ++i;
            } else {
                replaced += pattern[i];
            }
        }
        target = found.prefix().str() + replaced + found.suffix().str();
    } else {
        return std::nullopt;
    }
    const auto parsed = url::parse(target);
    if (!parsed)
        return std::nullopt;
    // A page's load never goes to a local file or another of the browser's own schemes.
    const auto scheme = parsed->scheme();
    if (scheme != "http" && scheme != "https" && scheme != "chrome-extension")
        return std::nullopt;
    return std::string(parsed->href());
}

Decision decide(const std::vector<ExtensionRules>& extensions, const Request& request) {
    // Points into the extensions argument of decide(), so it must not outlive the call. A null
    // rule means no rule of that extension applied.
    struct Winner {
        const ExtensionRules* extension = nullptr;
        const Rule* rule = nullptr;
    };
    // Stands for the load of the top document itself, so that an allowAllRequests rule can be
    // tested against that page's address instead of the address of the request inside it.
    Request top = request;
    top.url = request.top;
    top.types = bit(ResourceType::MainFrame);
    top.initiator.clear();
    std::vector<Winner> winners;
    std::vector<std::pair<const ExtensionRules*, std::vector<const Rule*>>> headers;
    for (const auto& extension : extensions) {
        const Rule* best = nullptr;
        for (const auto& rule : extension.rules) {
            // Header rules do not compete for the win; they are gathered below, once the winner's
            // priority is known.
            if (rule.action == ActionType::ModifyHeaders)
                continue;
            // allowAllRequests holds for every load of the document it matched.
            const bool hit =
                matches(rule, request) || (rule.action == ActionType::AllowAllRequests &&
                                           !request.top.empty() && matches(rule, top));
            if (!hit || !permitted(extension, rule, request.url))
                continue;
            // Both comparisons are strict, so on a full tie the rule that comes first in the list
            // stays. Block at 2 beats allow at 1, but with both at 2 allow wins by rank.
            if (!best || rule.priority > best->priority ||
                (rule.priority == best->priority && rank(rule.action) < rank(best->action)))
                best = &rule;
        }
        winners.push_back({&extension, best});
        if (best && best->action == ActionType::Block)
            continue;
        // Only an allowing winner holds header rules back: with allow at 3, a header rule needs 4
        // or more. A floor of 0 lets them all pass, since rule_of() refuses a given priority below
        // 1.
        const int floor = best && (best->action == ActionType::Allow ||
                                   best->action == ActionType::AllowAllRequests)
                              ? best->priority
                              : 0;
        std::vector<const Rule*> changes;
        for (const auto& rule : extension.rules) {
            if (rule.action == ActionType::ModifyHeaders && rule.priority > floor &&
                matches(rule, request) && permitted(extension, rule, request.url))
                changes.push_back(&rule);
        }
        // The stable sort keeps the list order among rules of equal priority, which decides whose
        // change to a header comes first.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Rule* a, const Rule* b) { return a->priority > b->priority; });
        headers.emplace_back(&extension, std::move(changes));
    }

    Decision decision;
    const auto is = [](const Winner& winner, ActionType type) {
        return winner.rule && winner.rule->action == type;
    };
    if (std::any_of(winners.begin(), winners.end(),
                    [&](const Winner& w) { return is(w, ActionType::Block); })) {
        decision.kind = Decision::Kind::Block;
        return decision;
    }
    // The extension installed last decides among redirects and upgrades.
    for (auto winner = winners.rbegin(); winner != winners.rend(); ++winner) {
        if (is(*winner, ActionType::Redirect)) {
            // A redirect without a usable target does not end the search; the extension installed
            // before this one gets its turn. The same goes for an upgrade of an address whose
            // scheme has no secure form.
            if (auto target = redirect_target(*winner->rule, winner->extension->id, request.url)) {
                decision.kind = Decision::Kind::Redirect;
                decision.url = std::move(*target);
                break;
            }
        } else if (is(*winner, ActionType::UpgradeScheme)) {
            const auto parsed = url::parse(request.url);
            const auto scheme = parsed ? parsed->scheme() : std::string_view();
            const std::string_view secure = scheme == "http" || scheme == "ftp" ? "https"
                                            : scheme == "ws"                    ? "wss"
                                                                                : "";
            if (!secure.empty()) {
                decision.kind = Decision::Kind::Upgrade;
                decision.url = std::string(secure) + request.url.substr(scheme.size());
                break;
            }
        }
    }
    // Allow is reported only if no redirect or upgrade took effect, so an allow in one extension
    // does not undo a redirect from another.
    if (decision.kind == Decision::Kind::None &&
        std::any_of(winners.begin(), winners.end(), [&](const Winner& w) {
            return is(w, ActionType::Allow) || is(w, ActionType::AllowAllRequests);
        }))
        decision.kind = Decision::Kind::Allow;

    // Header changes, the extension installed last first; a header one rule set or removed
    // takes no later change, one it appended takes only further appends.
    std::map<std::string, HeaderChange::Operation> first;
    for (auto entry = headers.rbegin(); entry != headers.rend(); ++entry) {
        for (const Rule* rule : entry->second) {
            for (const auto& change : rule->request_headers) {
                const auto seen = first.find(change.header);
                if (seen != first.end() && (seen->second != HeaderChange::Operation::Append ||
                                            change.operation != HeaderChange::Operation::Append))
                    continue;
                // emplace() leaves an existing entry as it is. That is right here, because the
                // only change that gets past the test for a known header is an append after an
                // append.
                first.emplace(change.header, change.operation);
                decision.request_headers.push_back(change);
            }
        }
    }
    return decision;
}

void apply_header_changes(const std::vector<HeaderChange>& changes,
                          std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& change : changes) {
        // Only the list's name is lowered; change.header is expected in lower case already, as
        // headers_of() stores it.
        const auto same = [&](const auto& header) { return lower(header.first) == change.header; };
        switch (change.operation) {
            case HeaderChange::Operation::Remove:
                std::erase_if(headers, same);
                break;
            case HeaderChange::Operation::Set:
                // Removing first clears out repeated headers of that name, so exactly one is left,
                // at the end of the list.
                std::erase_if(headers, same);
                headers.emplace_back(change.header, change.value);
                break;
            case HeaderChange::Operation::Append: {
                const auto found = std::find_if(headers.begin(), headers.end(), same);
                if (found == headers.end()) {
                    headers.emplace_back(change.header, change.value);
                } else {
                    // Chromium joins with ", "; cookies take "; ".
                    found->second += (change.header == "cookie" ? "; " : ", ") + change.value;
                }
                break;
            }
        }
    }
}

}  // namespace veska::extensions::dnr

#include <nlohmann/json.hpp>

namespace veska::extensions::dnr {

// Parsing runs with exceptions off: broken text gives a discarded value, which is no array and
// ends in an empty result.
std::vector<ExtensionRules> read_rule_sets(std::string_view text) {
    using nlohmann::json;
    const auto list = json::parse(text, nullptr, false);
    std::vector<ExtensionRules> out;
    if (!list.is_array())
        return out;
    for (const auto& entry : list) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
            continue;
        ExtensionRules extension;
        extension.id = entry["id"].get<std::string>();
        extension.all_need_hosts = entry.value("withHostAccess", false);
        for (const auto& host : entry.value("hosts", json::array())) {
            if (!host.is_string())
                continue;
            try {
                extension.hosts.emplace_back(host.get<std::string>(), std::regex::ECMAScript);
            } catch (const std::regex_error&) {
                // Made by the UI process from a match pattern; one that did not compile
                // gives no access.
            }
        }
        for (const auto& rule : entry.value("rules", json::array())) {
            // Each rule goes back to text and through parse_rule(), which repeats the checks and
            // compiles its regular expression anew. A rule that fails is left out and the others
            // stay.
            auto parsed = parse_rule(rule.dump());
            if (parsed.rule)
                extension.rules.push_back(std::move(*parsed.rule));
        }
        out.push_back(std::move(extension));
    }
    return out;
}

}  // namespace veska::extensions::dnr
