#pragma once
// Rules of chrome.declarativeNetRequest as Chromium reads them: one rule is an id, a priority,
// a condition and an action. A list of rules is read one rule at a time; a rule that is not
// valid is left out with a message that names it, so a bad rule never takes the others with it
// and never stops the program.

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace veska::extensions::dnr {

// Chromium's resource types, in its order.
enum class ResourceType {
    MainFrame,
    SubFrame,
    Stylesheet,
    Script,
    Image,
    Font,
    Object,
    XmlHttpRequest,
    Ping,
    CspReport,
    Media,
    WebSocket,
    WebTransport,
    WebBundle,
    Other,
};
inline constexpr int kResourceTypes = 15;
std::optional<ResourceType> resource_type(std::string_view name);
std::string_view resource_type_name(ResourceType type);

// The actions in Chromium's order of precedence at one priority (allow first).
enum class ActionType { Allow, AllowAllRequests, Block, UpgradeScheme, Redirect, ModifyHeaders };
std::string_view action_name(ActionType type);

enum class DomainType { Any, FirstParty, ThirdParty };

struct QueryParam {
    std::string key, value;
    bool replace_only = false;
};

// A redirect's change of parts of the request's URL; unset parts stay.
struct Transform {
    std::optional<std::string> scheme, host, port, path, query, fragment, username, password;
    std::vector<std::string> remove_params;
    std::vector<QueryParam> add_or_replace_params;
    bool has_query_transform = false;
};

struct Redirect {
    std::optional<std::string> url;
    std::optional<std::string> extension_path;  // begins with "/"
    std::optional<Transform> transform;
    std::optional<std::string> regex_substitution;
};

struct HeaderChange {
    enum class Operation { Set, Append, Remove };
    std::string header;  // lower case
    Operation operation = Operation::Set;
    std::string value;
};

struct Condition {
    std::optional<std::string> url_filter;
    std::optional<std::string> regex_filter;
    bool case_sensitive = false;
    std::vector<std::string> request_domains, excluded_request_domains;  // lower case
    std::vector<std::string> initiator_domains, excluded_initiator_domains;
    // Empty: Chromium's default, every type but main_frame (a rule with resourceTypes or
    // excludedResourceTypes fills it).
    bool types[kResourceTypes] = {};
    std::vector<std::string> request_methods, excluded_request_methods;  // lower case
    DomainType domain_type = DomainType::Any;
    std::vector<int> tab_ids, excluded_tab_ids;
};

struct Rule {
    int id = 0;
    int priority = 1;
    Condition condition;
    ActionType action = ActionType::Block;
    Redirect redirect;
    std::vector<HeaderChange> request_headers;
    std::vector<HeaderChange> response_headers;
    std::string json;  // the rule as given, compact, for getDynamicRules and the web processes
    std::shared_ptr<const std::regex> regex;  // regexFilter compiled once
};

struct ParsedRules {
    std::vector<Rule> rules;
    std::vector<std::string> errors;  // one per rule left out
};

// Reads a JSON array of rules (a static ruleset's file, or the addRules of an update). ids
// must be unique within the list. Responses' headers are refused: WebKit lets an embedder
// change no response header.
ParsedRules parse_rules(std::string_view json_text);

// One rule from its JSON object text; the error names the rule by its id where it has one.
struct ParsedRule {
    std::optional<Rule> rule;
    std::string error;
};
ParsedRule parse_rule(std::string_view json_object_text);

}  // namespace veska::extensions::dnr
