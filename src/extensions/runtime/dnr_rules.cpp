/*
 * Turns the JSON text of declarativeNetRequest rules into checked Rule values, or into an error
 * message for a rule that fails. parse_rules() takes a whole list and parse_rule() a single
 * object; both go through parse_object(), which checks the id and calls rule_of() for the rest.
 * The helpers below that report a wrong value by throwing Failure, and parse_object() catches it,
 * so one bad rule does not stop the list. Within a rule the condition is read before the action,
 * because checks on the action look back at it. The tables of type and action names follow the
 * order of their enums.
 */
#include "extensions/runtime/dnr_rules.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace veska::extensions::dnr {

using nlohmann::json;

namespace {

// The position of a name is the value of its ResourceType: resource_type() and
// resource_type_name() convert by index, and matches() uses the same number as a bit. types_of()
// and rule_of() also count on main_frame being 0 and sub_frame 1.
constexpr std::array<std::string_view, kResourceTypes> kTypeNames = {
    "main_frame", "sub_frame", "stylesheet",     "script",    "image",
    "font",       "object",    "xmlhttprequest", "ping",      "csp_report",
    "media",      "websocket", "webtransport",   "webbundle", "other"};

// The position is the value of ActionType, which rule_of() gets by a cast. The order carries
// meaning too: rank() in dnr_match.cpp uses it to settle ties, so a change here must go with the
// enum and with that rule.
constexpr std::array<std::string_view, 6> kActionNames = {
    "allow", "allowAllRequests", "block", "upgradeScheme", "redirect", "modifyHeaders"};

// Compared after lower-casing. "other" covers the methods without a name of their own; matches()
// maps those to it.
constexpr std::string_view kMethods[] = {"connect", "delete", "get", "head", "options",
                                         "patch",   "post",   "put", "other"};

// Request headers Chromium lets a rule append to; every other may only be set or removed.
constexpr std::string_view kAppendable[] = {"accept",
                                            "accept-encoding",
                                            "accept-language",
                                            "access-control-request-headers",
                                            "cache-control",
                                            "connection",
                                            "content-language",
                                            "cookie",
                                            "forwarded",
                                            "if-match",
                                            "if-none-match",
                                            "keep-alive",
                                            "range",
                                            "te",
                                            "trailer",
                                            "transfer-encoding",
                                            "upgrade",
                                            "user-agent",
                                            "via",
                                            "want-digest",
                                            "x-forwarded-for"};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Stricter than plain ASCII: control characters and 0x7f are refused as well, while a space
// passes. An empty text gives true, so callers test for that themselves.
bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

// A token of RFC 9110: what a header name is made of.
bool header_name(std::string_view name) {
    constexpr std::string_view kSpecial = "!#$%&'*+-.^_`|~";
    // The test for empty is needed because all_of is true for no characters. A space or ":" is in
    // neither group, so "x y" and "x:" are refused.
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](unsigned char c) {
        return std::isalnum(c) || kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// Carries the reason a rule is refused from any depth of the helpers up to parse_object(). The
// message starts with a verb because "Rule with id 5 " is put in front of it.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) {
    throw Failure{message};
}

// key is the full path as the author of a rule would look for it, such as "condition.urlFilter",
// not just the last name.
[[noreturn]] void bad_key(const std::string& key) {
    fail("specifies an incorrect value for the \"" + key + "\" key.");
}

// Tells three cases apart: absent gives nullopt, another type throws, and a string is returned
// even when empty. name is what is looked up in the object; key appears only in the message.
std::optional<std::string> string_of(const json& object, const char* name, const std::string& key) {
    const auto found = object.find(name);
    if (found == object.end())
        return std::nullopt;
    if (!found->is_string())
        bad_key(key);
    return found->get<std::string>();
}

// A list of strings; absent is none, present must not be empty.
std::optional<std::vector<std::string>> strings_of(const json& object, const char* name,
                                                   const std::string& key) {
    const auto found = object.find(name);
    if (found == object.end())
        return std::nullopt;
    if (!found->is_array() || found->empty())
        fail("specifies an empty or wrong \"" + key + "\" list.");
    std::vector<std::string> out;
    for (const auto& item : *found) {
        if (!item.is_string())
            bad_key(key);
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Absent gives an empty vector, which matches() reads as no restriction. A list that is present
// but empty has already failed in strings_of(), so the two cannot be confused.
std::vector<std::string> domains_of(const json& object, const char* name, const std::string& key) {
    auto list = strings_of(object, name, key);
    if (!list)
        return {};
    for (auto& domain : *list) {
        // Chromium wants internationalized names in their ASCII (punycode) form.
        if (domain.empty() || !ascii(domain))
            fail("specifies a non-ASCII or empty domain in \"" + key + "\".");
        // Comes after the ASCII check, so lower() meets no bytes of other alphabets. Lower case is
        // needed because domain_matches() compares exactly.
        domain = lower(domain);
    }
    return *list;
}

void types_of(const json& condition, Condition& out) {
    const auto included = strings_of(condition, "resourceTypes", "condition.resourceTypes");
    const auto excluded =
        strings_of(condition, "excludedResourceTypes", "condition.excludedResourceTypes");
    // Filled before the included names are read, so that a type on both lists can be noticed while
    // going through them.
    bool exclude[kResourceTypes] = {};
    if (excluded) {
        for (const auto& name : *excluded) {
            const auto type = resource_type(name);
            if (!type)
                bad_key("condition.excludedResourceTypes");
            exclude[static_cast<int>(*type)] = true;
        }
    }
    // Sets the starting point for three cases: with an included list everything is off and
    // switched on below; with only an excluded list everything else is on, main_frame too; with
    // neither, everything but main_frame (0) is on. Excluding just "image" therefore makes a rule
    // apply to main_frame, which the same rule without the list would not.
    for (int i = 0; i < kResourceTypes; ++i)
        out.types[i] = included ? false : (excluded ? !exclude[i] : i != 0);
    if (included) {
        for (const auto& name : *included) {
            const auto type = resource_type(name);
            if (!type)
                bad_key("condition.resourceTypes");
            if (exclude[static_cast<int>(*type)])
                fail("includes and excludes the same resource type.");
            out.types[static_cast<int>(*type)] = true;
        }
    }
    // Can only happen when the excluded list names every type, since an included list has at least
    // one entry and that entry was switched on.
    if (std::none_of(std::begin(out.types), std::end(out.types), [](bool on) { return on; }))
        fail("matches no resource type.");
}

std::vector<std::string> methods_of(const json& condition, const char* name,
                                    const std::string& key) {
    auto list = strings_of(condition, name, key);
    if (!list)
        return {};
    for (auto& method : *list) {
        // The lowered form is what gets stored, so "GET" in a rule meets the lower-case method of
        // a Request.
        method = lower(method);
        if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
            bad_key(key);
    }
    return *list;
}

std::vector<int> tabs_of(const json& condition, const char* name, const std::string& key) {
    const auto found = condition.find(name);
    if (found == condition.end())
        return {};
    // Unlike the string lists, an empty list is accepted here and ends up the same as an absent
    // one.
    if (!found->is_array())
        bad_key(key);
    std::vector<int> out;
    for (const auto& item : *found) {
        if (!item.is_number_integer())
            bad_key(key);
        out.push_back(item.get<int>());
    }
    return out;
}

Condition condition_of(const json& condition) {
    if (!condition.is_object())
        bad_key("condition");
    Condition out;
    out.url_filter = string_of(condition, "urlFilter", "condition.urlFilter");
    out.regex_filter = string_of(condition, "regexFilter", "condition.regexFilter");
    // Refusing the pair here means that a rule tests the address in one way at most; matches()
    // itself would demand both.
    if (out.url_filter && out.regex_filter)
        fail("specifies both \"condition.urlFilter\" and \"condition.regexFilter\".");
    if (out.url_filter) {
        // Chromium: an empty filter, one that is not ASCII, or "||*" at the start is refused.
        if (out.url_filter->empty() || !ascii(*out.url_filter) ||
            out.url_filter->starts_with("||*"))
            bad_key("condition.urlFilter");
    }
    // Only the text is checked at this point. Compiling waits for rule_of(), which needs the case
    // setting read below.
    if (out.regex_filter && (out.regex_filter->empty() || !ascii(*out.regex_filter)))
        bad_key("condition.regexFilter");
    // When the key is absent, the default of Condition stays.
    if (const auto found = condition.find("isUrlFilterCaseSensitive"); found != condition.end()) {
        if (!found->is_boolean())
            bad_key("condition.isUrlFilterCaseSensitive");
        out.case_sensitive = found->get<bool>();
    }
    out.request_domains = domains_of(condition, "requestDomains", "condition.requestDomains");
    out.excluded_request_domains =
        domains_of(condition, "excludedRequestDomains", "condition.excludedRequestDomains");
    out.initiator_domains = domains_of(condition, "initiatorDomains", "condition.initiatorDomains");
    out.excluded_initiator_domains =
        domains_of(condition, "excludedInitiatorDomains", "condition.excludedInitiatorDomains");
    // The older names of Chromium's first versions mean the same.
    if (!condition.contains("initiatorDomains") && condition.contains("domains"))
        out.initiator_domains = domains_of(condition, "domains", "condition.domains");
    // The old name is read only when the new one is absent. With both given the new one counts,
    // and the old one is not even checked.
    if (!condition.contains("excludedInitiatorDomains") && condition.contains("excludedDomains"))
        out.excluded_initiator_domains =
            domains_of(condition, "excludedDomains", "condition.excludedDomains");
    types_of(condition, out);
    out.request_methods = methods_of(condition, "requestMethods", "condition.requestMethods");
    out.excluded_request_methods =
        methods_of(condition, "excludedRequestMethods", "condition.excludedRequestMethods");
    // Both lists are in lower case by now, so "GET" in one and "get" in the other are found to
    // clash.
    for (const auto& method : out.request_methods) {
        if (std::find(out.excluded_request_methods.begin(), out.excluded_request_methods.end(),
                      method) != out.excluded_request_methods.end())
            fail("includes and excludes the same request method.");
    }
    if (const auto type = string_of(condition, "domainType", "condition.domainType")) {
        if (*type == "firstParty")
            out.domain_type = DomainType::FirstParty;
        else if (*type == "thirdParty")
            out.domain_type = DomainType::ThirdParty;
        else
            bad_key("condition.domainType");
    }
    out.tab_ids = tabs_of(condition, "tabIds", "condition.tabIds");
    out.excluded_tab_ids = tabs_of(condition, "excludedTabIds", "condition.excludedTabIds");
    return out;
}

Transform transform_of(const json& transform) {
    // What passes here is put into an address by transformed() as plain text, so the form of each
    // part, such as a leading "?" or "#", has to be settled now.
    if (!transform.is_object())
        bad_key("action.redirect.transform");
    Transform out;
    const std::string key = "action.redirect.transform.";
    out.scheme = string_of(transform, "scheme", key + "scheme");
    if (out.scheme) {
        *out.scheme = lower(*out.scheme);
        // Chromium allows only the schemes a page can load, and an extension's own.
        static const std::set<std::string> allowed = {"http", "https", "ftp", "chrome-extension"};
        if (!allowed.count(*out.scheme))
            bad_key(key + "scheme");
    }
    out.host = string_of(transform, "host", key + "host");
    out.port = string_of(transform, "port", key + "port");
    // The order of the tests matters: std::stoi throws on text without digits and on numbers too
    // large for an int, and five digits at most rule out both. "65536" gets as far as the last
    // test and fails there. An empty port is allowed and removes the port.
    if (out.port && !out.port->empty() &&
        (out.port->size() > 5 ||
         !std::all_of(out.port->begin(), out.port->end(),
                      [](unsigned char c) { return std::isdigit(c); }) ||
         std::stoi(*out.port) > 65535))
        bad_key(key + "port");
    out.path = string_of(transform, "path", key + "path");
    out.query = string_of(transform, "query", key + "query");
    // transformed() puts the query straight after the path, so it has to bring its own "?". An
    // empty one is allowed and removes the query.
    if (out.query && !out.query->empty() && out.query->front() != '?')
        bad_key(key + "query");
    out.fragment = string_of(transform, "fragment", key + "fragment");
    // The same holds for "#": the fragment is joined on as it stands, and an empty one removes it.
    if (out.fragment && !out.fragment->empty() && out.fragment->front() != '#')
        bad_key(key + "fragment");
    out.username = string_of(transform, "username", key + "username");
    out.password = string_of(transform, "password", key + "password");
    if (const auto found = transform.find("queryTransform"); found != transform.end()) {
        // transformed() would use the query and ignore the queryTransform, so a rule with both is
        // refused instead of being half applied.
        if (out.query)
            fail("specifies both \"query\" and \"queryTransform\".");
        if (!found->is_object())
            bad_key(key + "queryTransform");
        // Remembers that the key was there, apart from what the two lists hold, because
        // transformed() rewrites the query parameter by parameter only when this is set.
        out.has_query_transform = true;
        if (auto removed = strings_of(*found, "removeParams", key + "queryTransform.removeParams"))
            out.remove_params = std::move(*removed);
        if (const auto added = found->find("addOrReplaceParams"); added != found->end()) {
            if (!added->is_array() || added->empty())
                bad_key(key + "queryTransform.addOrReplaceParams");
            for (const auto& param : *added) {
                // contains() has to come before the [] lookup: on a const object, nlohmann's
                // operator[] may not be used with a key that is missing.
                if (!param.is_object() || !param.contains("key") || !param["key"].is_string() ||
                    !param.contains("value") || !param["value"].is_string())
                    bad_key(key + "queryTransform.addOrReplaceParams");
                QueryParam one{param["key"].get<std::string>(), param["value"].get<std::string>()};
                if (const auto only = param.find("replaceOnly"); only != param.end()) {
                    if (!only->is_boolean())
                        bad_key(key + "queryTransform.addOrReplaceParams");
                    one.replace_only = only->get<bool>();
                }
                out.add_or_replace_params.push_back(std::move(one));
            }
        }
    }
    return out;
}

Redirect redirect_of(const json& action, const Condition& condition) {
    const auto found = action.find("redirect");
    if (found == action.end() || !found->is_object())
        fail("does not specify the \"action.redirect\" key.");
    const auto& redirect = *found;
    Redirect out;
    out.url = string_of(redirect, "url", "action.redirect.url");
    out.extension_path = string_of(redirect, "extensionPath", "action.redirect.extensionPath");
    // Tested by presence, so a "transform" of the wrong type reaches transform_of() and is refused
    // there instead of being passed over.
    if (redirect.contains("transform"))
        out.transform = transform_of(redirect["transform"]);
    out.regex_substitution =
        string_of(redirect, "regexSubstitution", "action.redirect.regexSubstitution");
    // Exactly one way to redirect must be given; none and two fail alike. redirect_target() takes
    // the first one it finds, so a second would be ignored without a word.
    const int given = int(out.url.has_value()) + int(out.extension_path.has_value()) +
                      int(out.transform.has_value()) + int(out.regex_substitution.has_value());
    if (given != 1)
        fail("specifies an incorrect value for the \"action.redirect\" key.");
    // Has to come before the scheme test, which reads the parsed value without looking whether
    // there is one.
    if (out.url && !url::parse(*out.url))
        bad_key("action.redirect.url");
    if (out.url && url::parse(*out.url)->scheme() == "javascript")
        bad_key("action.redirect.url");
    // redirect_target() joins the path directly to the extension's id. Without the "/", "x.html"
    // would run into the id and become part of the host.
    if (out.extension_path && !out.extension_path->starts_with("/"))
        bad_key("action.redirect.extensionPath");
    // The substitution is filled from the groups of the regular expression, so it has no meaning
    // without one. This is why the condition is passed in.
    if (out.regex_substitution && !condition.regex_filter)
        fail("specifies \"action.redirect.regexSubstitution\" without \"condition.regexFilter\".");
    return out;
}

// Serves both header lists: name picks the list, and request says whether the limit on appending
// holds, which is for request headers only.
std::vector<HeaderChange> headers_of(const json& action, const char* name, bool request) {
    const std::string key = std::string("action.") + name;
    const auto found = action.find(name);
    if (found == action.end())
        return {};
    if (!found->is_array() || found->empty())
        fail("specifies an empty or wrong \"" + key + "\" list.");
    std::vector<HeaderChange> out;
    for (const auto& item : *found) {
        if (!item.is_object() || !item.contains("header") || !item["header"].is_string() ||
            !item.contains("operation") || !item["operation"].is_string())
            bad_key(key);
        HeaderChange change;
        // Lower case is what the rest relies on: kAppendable is searched with this name, and
        // decide() and apply_header_changes() compare by it.
        change.header = lower(item["header"].get<std::string>());
        if (!header_name(change.header))
            fail("specifies an invalid header name in \"" + key + "\".");
        const auto operation = item["operation"].get<std::string>();
        const auto value = string_of(item, "value", key + ".value");
        if (operation == "set") {
            change.operation = HeaderChange::Operation::Set;
        } else if (operation == "append") {
            change.operation = HeaderChange::Operation::Append;
            if (request && std::find(std::begin(kAppendable), std::end(kAppendable),
                                     change.header) == std::end(kAppendable))
                fail("appends to the request header \"" + change.header +
                     "\", which may only be set or removed.");
        } else if (operation == "remove") {
            change.operation = HeaderChange::Operation::Remove;
        } else {
            bad_key(key + ".operation");
        }
        // The two sides are equal in just the two wrong cases: a removal with a value (true, true)
        // and a set or append without one (false, false).
        if ((change.operation == HeaderChange::Operation::Remove) == value.has_value())
            fail(change.operation == HeaderChange::Operation::Remove
                     ? "gives a value to remove a header with."
                     : "sets or appends a header without a value.");
        if (value) {
            // A line break inside a value would end the header and start another line, and a NUL
            // can cut the text short, so a value with either is refused.
            if (value->find_first_of("\r\n") != std::string::npos ||
                value->find('\0') != std::string::npos)
                bad_key(key + ".value");
            change.value = *value;
        }
        out.push_back(std::move(change));
    }
    return out;
}

// Reads everything but the id, which parse_object() has checked before and sets afterwards. The
// first thing that is wrong ends the work by an exception, so a rule is reported with one error at
// a time.
Rule rule_of(const json& object) {
    Rule rule;
    const auto priority = object.find("priority");
    if (priority != object.end()) {
        // Compared as long long, before the value is narrowed to int; 2147483648 would otherwise
        // not fit and could pass as some other number.
        if (!priority->is_number_integer() || priority->get<long long>() < 1 ||
            priority->get<long long>() > 0x7fffffff)
            fail(
                "has an invalid value for priority key. This should be greater than or equal "
                "to 1.");
        rule.priority = priority->get<int>();
    }
    const auto condition = object.find("condition");
    if (condition == object.end())
        fail("does not specify the \"condition\" key.");
    rule.condition = condition_of(*condition);
    const auto action = object.find("action");
    if (action == object.end() || !action->is_object())
        fail("does not specify the \"action\" key.");
    const auto type = string_of(*action, "type", "action.type");
    // An absent type and an unknown one both end at end(), so the test below covers the two.
    const auto named =
        type ? std::find(kActionNames.begin(), kActionNames.end(), *type) : kActionNames.end();
    if (named == kActionNames.end())
        bad_key("action.type");
    rule.action = static_cast<ActionType>(named - kActionNames.begin());
    auto& types = rule.condition.types;
    switch (rule.action) {
        case ActionType::AllowAllRequests: {
            // Only for documents: the frame's own load decides for every load inside it.
            const bool given = condition->contains("resourceTypes");
            // Starts at 2, after main_frame and sub_frame. The list itself must be given, because
            // the default of types_of() switches on further types.
            bool others = false;
            for (int i = 2; i < kResourceTypes; ++i)
                others = others || types[i];
            if (!given || others)
                fail(
                    "with action \"allowAllRequests\" may only name main_frame and sub_frame "
                    "in \"condition.resourceTypes\".");
            break;
        }
        case ActionType::Redirect:
            rule.redirect = redirect_of(*action, rule.condition);
            break;
        case ActionType::ModifyHeaders:
            rule.request_headers = headers_of(*action, "requestHeaders", true);
            rule.response_headers = headers_of(*action, "responseHeaders", false);
            // This comes before the refusal of response headers, so a rule with neither list gets
            // the message that fits it. A rule with good request headers is still refused as a
            // whole if it has response headers.
            if (rule.request_headers.empty() && rule.response_headers.empty())
                fail("with action \"modifyHeaders\" changes no header.");
            if (!rule.response_headers.empty())
                fail(
                    "changes response headers, which Veska cannot change: WebKit lets a "
                    "browser change only the headers of requests.");
            break;
        default:
            break;
    }
    if (rule.condition.regex_filter) {
        // fail() is also called inside this block. Its Failure is not a std::regex_error, so it
        // passes the handler below and reaches parse_object() with its own message.
        try {
            auto flags = std::regex::ECMAScript | std::regex::optimize;
            if (!rule.condition.case_sensitive)
                flags |= std::regex::icase;
            // RE2, Chromium's engine, has no look-around and no back-references.
            const auto& text = *rule.condition.regex_filter;
            // Searches the text itself, before compiling: std::regex knows "(?=" and "(?!" and
            // would accept them.
            for (std::string_view refused : {"(?=", "(?!", "(?<=", "(?<!"}) {
                if (text.find(refused) != std::string::npos)
                    fail("specifies a regular expression that is not supported.");
            }
            // Compiled once and held through a shared pointer to a const object, so copies of the
            // rule need not compile it again. matches() tests the pointer to see whether there is
            // an expression at all.
            rule.regex = std::make_shared<const std::regex>(text, flags);
        } catch (const std::regex_error&) {
            fail("specifies an invalid regular expression in \"condition.regexFilter\".");
        }
    }
    // Keeps the whole object on one line, keys this parser does not know included. Non-ASCII
    // characters are escaped, and the replace handler keeps invalid UTF-8 from throwing.
    rule.json = object.dump(-1, ' ', true, json::error_handler_t::replace);
    return rule;
}

std::string prefix(const json& object) {
    // The id is named only if it is an integer; otherwise the message falls back to a bare "Rule
    // ".
    const auto id = object.is_object() ? object.find("id") : object.end();
    if (id != object.end() && id->is_number_integer())
        return "Rule with id " + std::to_string(id->get<long long>()) + " ";
    return "Rule ";
}

// Returns either a rule or an error text. A discarded value from a failed parse arrives here too,
// and is answered as not being an object.
ParsedRule parse_object(const json& object) {
    ParsedRule out;
    if (!object.is_object()) {
        out.error = "Rule is not an object.";
        return out;
    }
    const auto id = object.find("id");
    // The range is checked as long long, so that the later get<int>() cannot cut the number down
    // to a different id.
    if (id == object.end() || !id->is_number_integer() || id->get<long long>() < 1 ||
        id->get<long long>() > 0x7fffffff) {
        out.error = "Rule does not specify a valid \"id\" (an integer of 1 or more).";
        return out;
    }
    try {
        auto rule = rule_of(object);
        rule.id = id->get<int>();
        out.rule = std::move(rule);
    } catch (const Failure& failure) {
        // Failure has a precise reason to pass on. The json::exception handler below is for what
        // the library itself throws, and can give only a general message.
        out.error = prefix(object) + failure.message;
    } catch (const json::exception&) {
        out.error = prefix(object) + "is not valid.";
    }
    return out;
}

}  // namespace

// Names are compared exactly, so "Image" is unknown and gives nullopt. The index found is the
// enum's value.
std::optional<ResourceType> resource_type(std::string_view name) {
    const auto found = std::find(kTypeNames.begin(), kTypeNames.end(), name);
    if (found == kTypeNames.end())
        return std::nullopt;
    return static_cast<ResourceType>(found - kTypeNames.begin());
}

// The reverse of resource_type(). There is no range check, so type must be one of the enum's named
// values.
std::string_view resource_type_name(ResourceType type) {
    return kTypeNames[static_cast<int>(type)];
}

std::string_view action_name(ActionType type) {
    return kActionNames[static_cast<int>(type)];
}

ParsedRule parse_rule(std::string_view json_object_text) {
    // With exceptions off, malformed text gives a discarded value, which parse_object() turns into
    // an ordinary error.
    const auto object = json::parse(json_object_text, nullptr, false);
    return parse_object(object);
}

ParsedRules parse_rules(std::string_view json_text) {
    ParsedRules out;
    // The last argument lets the text contain comments, which parse_rule() does not allow. Text
    // that cannot be parsed is no array and gives a single error for the whole list.
    const auto list = json::parse(json_text, nullptr, false, true);
    if (!list.is_array()) {
        out.errors.push_back("The rules are not a JSON list.");
        return out;
    }
    std::set<int> ids;
    for (const auto& object : list) {
        auto parsed = parse_object(object);
        // A rule that failed is skipped before its id is noted, so a later valid rule may use the
        // same id.
        if (!parsed.rule) {
            out.errors.push_back(std::move(parsed.error));
            continue;
        }
        // insert() reports false for an id seen before. The first rule with that id stays; the
        // later one is dropped with an error.
        if (!ids.insert(parsed.rule->id).second) {
            out.errors.push_back("Rule with id " + std::to_string(parsed.rule->id) +
                                 " does not have a unique id.");
            continue;
        }
        out.rules.push_back(std::move(*parsed.rule));
    }
    return out;
}

}  // namespace veska::extensions::dnr
