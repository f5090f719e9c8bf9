/*
 * Translates declarativeNetRequest rules into the JSON of a WebKit content rule list.
 * content_rule_problem comes first and tells which rules cannot be said exactly; content_rule_list
 * expects only rules that passed it, and does not check again. It sorts them so that the stronger
 * rule stands later, expands each with triggers() into one or more triggers, and writes one or two
 * entries for each of those. URL filters and domains both become regular expressions built on the
 * same host prefix.
 */
#include "extensions/runtime/dnr_content_rules.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veska::extensions::dnr {

using nlohmann::json;

namespace {

constexpr char kSeparator[] = "[^a-zA-Z0-9_.%-]";
constexpr char kDomainStart[] = "^[^:]+://+([^/@]+@)?([^:/@]+\\.)?";

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".+?()[]{}\\|$^*").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// WebKit's regular expressions have no disjunction, counted repetition, character class
// escapes, groups of another kind or back-references.
bool webkit_regex(std::string_view text) {
    if (text.find_first_of("|{}") != std::string_view::npos ||
        text.find("(?") != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        const char next = text[i + 1];
        if (std::string_view("dDwWsSbB123456789").find(next) != std::string_view::npos)
            return false;
        // Skips the escaped character, so that in \\d the second backslash is not taken as the
        // start of \d: it is a literal backslash and a plain d.
        ++i;
    }
    return true;
}

// WebKit's names for Chromium's types; main and sub frames are documents told apart by the
// load's context.
std::vector<std::string> webkit_types(ResourceType type) {
    switch (type) {
        case ResourceType::MainFrame:
        case ResourceType::SubFrame:
            return {"document"};
        case ResourceType::Stylesheet:
            return {"style-sheet"};
        case ResourceType::Script:
            return {"script"};
        case ResourceType::Image:
            return {"image"};
        case ResourceType::Font:
            return {"font"};
        case ResourceType::XmlHttpRequest:
            return {"raw", "fetch"};
        case ResourceType::Ping:
            return {"ping"};
        case ResourceType::CspReport:
            return {"csp-report"};
        case ResourceType::Media:
            return {"media"};
        case ResourceType::WebSocket:
            return {"websocket"};
        case ResourceType::Object:
        case ResourceType::Other:
            return {"other"};
        // WebKit loads neither.
        case ResourceType::WebTransport:
        case ResourceType::WebBundle:
            // A rule for these types alone ends up without a trigger and adds nothing to the list.
            return {};
    }
    return {};
}

// The triggers that together say the rule's condition: one per request domain, group of
// types and method.
std::vector<json> triggers(const Rule& rule) {
    // Every filter is combined with every type group and every method, since a trigger holds one
    // of each. Two request domains, the types main frame and script, and the methods get and post
    // make 2 x 2 x 2 = 8 triggers.
    const auto& condition = rule.condition;
    std::vector<std::string> filters;
    if (condition.url_filter) {
        filters.push_back(url_filter_regex(*condition.url_filter));
    } else if (condition.regex_filter) {
        filters.push_back(*condition.regex_filter);
    } else if (!condition.request_domains.empty()) {
        for (const auto& domain : condition.request_domains)
            filters.push_back(kDomainStart + escaped(domain) + "[:/]");
    } else {
        filters.push_back(".*");
    }
    // Type groups: top documents, frame documents, the rest.
    const bool main = condition.types[static_cast<int>(ResourceType::MainFrame)];
    const bool sub = condition.types[static_cast<int>(ResourceType::SubFrame)];
    std::vector<std::pair<json, json>> groups;  // resource-type, load-context (null: any)
    if (main && sub)
        groups.push_back({json::array({"document"}), nullptr});
    else if (main)
        groups.push_back({json::array({"document"}), json::array({"top-frame"})});
    else if (sub)
        groups.push_back({json::array({"document"}), json::array({"child-frame"})});
    json rest = json::array();
    // Starts at 2 because the two frame types were handled above; this relies on MainFrame and
    // SubFrame being the first two values of ResourceType.
    for (int i = 2; i < kResourceTypes; ++i) {
        if (!condition.types[i])
            continue;
        for (const auto& name : webkit_types(static_cast<ResourceType>(i))) {
            // Object and Other share the name "other", which must be listed once.
            if (std::find(rest.begin(), rest.end(), name) == rest.end())
                rest.push_back(name);
        }
    }
    if (!rest.empty())
        groups.push_back({rest, nullptr});
    std::vector<std::string> methods = condition.request_methods;
    // One empty method stands for any method: the loop below still runs once and writes no
    // request-method.
    if (methods.empty())
        methods.emplace_back();
    std::vector<json> out;
    for (const auto& filter : filters) {
        for (const auto& [types, context] : groups) {
            for (const auto& method : methods) {
                json trigger = {{"url-filter", filter}, {"resource-type", types}};
                if (!context.is_null())
                    trigger["load-context"] = context;
                if (condition.case_sensitive)
                    trigger["url-filter-is-case-sensitive"] = true;
                if (!method.empty())
                    trigger["request-method"] = method;
                if (condition.domain_type != DomainType::Any)
                    trigger["load-type"] = json::array(
                        {condition.domain_type == DomainType::FirstParty ? "first-party"
                                                                         : "third-party"});
                const auto frames = [](const std::vector<std::string>& domains) {
                    json list = json::array();
                    for (const auto& domain : domains)
                        list.push_back(kDomainStart + escaped(domain) + "[:/]");
                    return list;
                };
                // The document that makes the request is its initiator.
                if (!condition.initiator_domains.empty())
                    trigger["if-frame-url"] = frames(condition.initiator_domains);
                if (!condition.excluded_initiator_domains.empty())
                    trigger["unless-frame-url"] = frames(condition.excluded_initiator_domains);
                out.push_back(std::move(trigger));
            }
        }
    }
    return out;
}

// The rank among rules of one priority, where a higher number is placed later and so wins. -1
// keeps an action out of the list altogether.
int precedence(ActionType type) {
    switch (type) {
        case ActionType::Redirect:
            return 0;
        case ActionType::UpgradeScheme:
            return 1;
        case ActionType::Block:
            return 2;
        case ActionType::AllowAllRequests:
            return 3;
        case ActionType::Allow:
            return 4;
        case ActionType::ModifyHeaders:
            return -1;
    }
    return -1;
}

json action(const char* type) {
    return {{"type", type}};
}

}  // namespace

// Without a leading bar the expression is not anchored, so the filter "ads" matches anywhere in
// the address. "||" anchors at a host or one of its parent domains, "|" at the very start or end,
// and "*" becomes ".*"; other characters are escaped to stand for themselves.
std::string url_filter_regex(std::string_view filter) {
    std::string out;
    std::string_view body = filter;
    if (body.starts_with("||")) {
        out = kDomainStart;
        body.remove_prefix(2);
    } else if (body.starts_with("|")) {
        out = "^";
        body.remove_prefix(1);
    }
    bool right = false;
    // Tested after the left bar is cut off, so a filter of a single "|" counts as a start anchor
    // only.
    if (body.ends_with("|")) {
        right = true;
        body.remove_suffix(1);
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '*') {
            out += ".*";
        } else if (c == '^') {
            // A separator that may also be the end: the rest of the filter is only "*".
            const bool last = body.find_first_not_of('*', i + 1) == std::string_view::npos;
            if (last) {
                out += right ? std::string("(") + kSeparator + ")?$"
                             : std::string("(") + kSeparator + ".*)?$";
                return out;
            }
            out += kSeparator;
        } else {
            out += escaped(std::string_view(&c, 1));
        }
    }
    if (right)
        out += "$";
    return out;
}

std::string content_rule_problem(const Rule& rule) {
    const auto& condition = rule.condition;
    // Header changes never enter the list, so their conditions need no check here.
    if (rule.action == ActionType::ModifyHeaders)
        return {};
    if (!condition.excluded_request_domains.empty())
        return "WebKit's rule lists cannot leave out request domains";
    // triggers() takes its url-filter from one source only, so the domains would be dropped and
    // the rule would reach too far.
    if (!condition.request_domains.empty() && (condition.url_filter || condition.regex_filter))
        return "WebKit's rule lists cannot join request domains with a URL filter";
    if (condition.regex_filter && !webkit_regex(*condition.regex_filter))
        return "the regular expression goes beyond what WebKit's rule lists can say";
    if (!condition.excluded_request_methods.empty())
        return "WebKit's rule lists cannot leave out request methods";
    if (std::find(condition.request_methods.begin(), condition.request_methods.end(), "other") !=
        condition.request_methods.end())
        return "WebKit's rule lists name no \"other\" request method";
    if (!condition.tab_ids.empty() || !condition.excluded_tab_ids.empty())
        return "Veska's tabs have no ids for extensions";
    // The second entry written for allowAllRequests carries over only the URL filter and its case
    // flag; any of these conditions would be lost there and the rule would allow too much.
    if (rule.action == ActionType::AllowAllRequests &&
        (!condition.request_domains.empty() || !condition.initiator_domains.empty() ||
         !condition.excluded_initiator_domains.empty() || !condition.request_methods.empty() ||
         condition.domain_type != DomainType::Any))
        return "allowAllRequests can be said in WebKit's rule lists with a URL filter only";
    return {};
}

std::string content_rule_list(const std::vector<Rule>& rules) {
    std::vector<const Rule*> listed;
    for (const auto& rule : rules) {
        if (precedence(rule.action) >= 0)
            listed.push_back(&rule);
    }
    // Ascending order, since later entries win. With a block and an allow at priority 1 and
    // another block at priority 2, the order is block, allow, block: the allow lifts the first
    // block, and the last one still stops a load that all three match.
    std::stable_sort(listed.begin(), listed.end(), [](const Rule* a, const Rule* b) {
        if (a->priority != b->priority)
            return a->priority < b->priority;
        return precedence(a->action) < precedence(b->action);
    });
    json list = json::array();
    for (const Rule* rule : listed) {
        for (auto& trigger : triggers(*rule)) {
            switch (rule->action) {
                case ActionType::Block:
                    list.push_back({{"trigger", trigger}, {"action", action("block")}});
                    break;
                case ActionType::UpgradeScheme:
                    // Above every rule before it, as Chromium's higher priority is.
                    list.push_back(
                        {{"trigger", trigger}, {"action", action("ignore-previous-rules")}});
                    // Has to follow the entry above, which would otherwise cancel the upgrade too.
                    list.push_back({{"trigger", trigger}, {"action", action("make-https")}});
                    break;
                case ActionType::Allow:
                case ActionType::Redirect:
                    list.push_back(
                        {{"trigger", trigger}, {"action", action("ignore-previous-rules")}});
                    break;
                case ActionType::AllowAllRequests: {
                    list.push_back(
                        {{"trigger", trigger}, {"action", action("ignore-previous-rules")}});
                    // Every load of the document the rule matched.
                    const bool top = trigger.contains("load-context") &&
                                     trigger["load-context"] == json::array({"top-frame"});
                    json inside = {{"url-filter", ".*"}};
                    // A rule for main frames alone asks for the top document's address, so loads
                    // inside that page's subframes are allowed as well. Otherwise the address of
                    // the frame itself must match.
                    inside[top ? "if-top-url" : "if-frame-url"] =
                        json::array({trigger["url-filter"]});
                    if (trigger.contains("url-filter-is-case-sensitive"))
                        inside["url-filter-is-case-sensitive"] = true;
                    list.push_back(
                        {{"trigger", inside}, {"action", action("ignore-previous-rules")}});
                    break;
                }
                // Not reached, as the precedence of -1 kept these rules out of listed.
                case ActionType::ModifyHeaders:
                    break;
            }
        }
    }
    // This happens even with rules given, when all of them change headers or name only types that
    // WebKit does not load.
    if (list.empty())
        return {};
    return list.dump();
}

}  // namespace veska::extensions::dnr
