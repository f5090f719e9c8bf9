/*
 * Keeps one extension's declarativeNetRequest rules in three groups: static rulesets named by the
 * manifest, dynamic rules saved on disk, and session rules held only in memory. The constructor
 * works out permissions and hosts first, because every later reading of rules depends on them,
 * then loads the rulesets, then lays the saved state over them. Calls from the extension enter
 * through one dispatcher, which refuses everything without the permission and undoes a change that
 * cannot be saved. The groups are joined again for native matching and for the JSON sent to web
 * processes.
 */
#include "extensions/runtime/dnr_state.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "extensions/runtime/dnr_content_rules.hpp"
#include "extensions/unpacked/extension_match.hpp"
#include "files/atomic_write.hpp"
#include "files/read_file.hpp"

namespace veska::extensions::dnr {

using nlohmann::json;

namespace {

// A larger saved file is not read at all; the extension then starts with the manifest's rulesets
// and no dynamic rules.
constexpr std::size_t kRulesFileLimit = 64 * kMiB;

// Gives compact, pure ASCII JSON. The replace handler puts U+FFFD in place of invalid UTF-8, where
// the default handler would throw.
std::string text(const json& value) {
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// The rules of the list that apply exactly; the others' messages.
// hosts_checked: WebKit's lists may act without asking for host access (the plain permission,
// or host access to every address).
std::vector<Rule> usable(ParsedRules parsed, std::vector<std::string>& errors, bool hosts_checked) {
    std::vector<Rule> out;
    // The parser's messages come first and this function's own follow, so a caller that shows only
    // the front one reports a malformed rule before an inexact one. Whatever the caller's vector
    // held is overwritten.
    errors = std::move(parsed.errors);
    for (auto& rule : parsed.rules) {
        auto problem = content_rule_problem(rule);
        // Redirect and ModifyHeaders are left out of this test: for_matching and web_process_entry
        // hand those rules on together with the hosts.
        const bool listed = rule.action == ActionType::Block || rule.action == ActionType::Allow ||
                            rule.action == ActionType::AllowAllRequests ||
                            rule.action == ActionType::UpgradeScheme;
        if (problem.empty() && listed && !hosts_checked)
            problem =
                "with declarativeNetRequestWithHostAccess and host access to some sites "
                "only, WebKit's rule lists cannot keep to those sites";
        if (!problem.empty()) {
            errors.push_back("Rule with id " + std::to_string(rule.id) +
                             " cannot be applied exactly: " + problem + ".");
            continue;
        }
        out.push_back(std::move(rule));
    }
    return out;
}

// Rebuilds the list from each rule's stored text, so the caller gets back the rule as it was
// given. A null set means all rules, while an empty set means none: ruleIds [] yields [].
json rules_json(const std::vector<Rule>& rules, const std::set<int>* only = nullptr) {
    json list = json::array();
    for (const auto& rule : rules) {
        if (!only || only->count(rule.id))
            list.push_back(json::parse(rule.json));
    }
    return list;
}

// An absent or null member gives an empty set; nullopt is kept for a wrong type, so callers can
// tell "nothing asked" from "invalid". One bad element refuses the whole list: [3, 3] gives {3},
// but [3, "4"] and [3, 4.0] give nullopt.
std::optional<std::set<int>> ids_of(const json& object, const char* name) {
    std::set<int> ids;
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return ids;
    if (!found->is_array())
        return std::nullopt;
    for (const auto& id : *found) {
        if (!id.is_number_integer())
            return std::nullopt;
        ids.insert(id.get<int>());
    }
    return ids;
}

}  // namespace

std::filesystem::path rules_path(const std::filesystem::path& web_data_folder,
                                 std::string_view id) {
    return web_data_folder / "extension-storage" / (std::string(id) + ".rules.json");
}

ExtensionRuleState::ExtensionRuleState(std::string id, std::string_view manifest_text,
                                       ExtensionFolder* folder, std::filesystem::path file)
    : id_(std::move(id)), file_(std::move(file)) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object,
    // so the constructor stops there with no rulesets and no hosts.
    const auto manifest = json::parse(manifest_text, nullptr, false);
    if (!manifest.is_object())
        return;
    std::vector<std::string> patterns;
    for (const char* key : {"permissions", "host_permissions", "optional_host_permissions"}) {
        const auto found = manifest.find(key);
        if (found == manifest.end() || !found->is_array())
            continue;
        for (const auto& item : *found) {
            if (!item.is_string())
                continue;
            const auto name = item.get<std::string>();
            if (name == "declarativeNetRequest")
                permitted_ = true;
            // This permission grants the API just as the plain one does, and also ties the rules
            // to the extension's hosts.
            if (name == "declarativeNetRequestWithHostAccess")
                permitted_ = with_host_access_ = true;
            // Optional host permissions are never granted here: Veska asks no questions.
            if (std::string_view(key) != "optional_host_permissions")
                patterns.push_back(name);
        }
    }
    bool http = false, https = false;
    for (const auto& pattern : patterns) {
        // The list still holds plain permission names as well as host patterns; an entry that does
        // not parse as a pattern adds no host.
        if (auto parsed = parse_match_pattern(pattern))
            hosts_.push_back(address_regex(*parsed));
        http = http || pattern == "<all_urls>" || pattern == "*://*/*" || pattern == "http://*/*";
        https =
            https || pattern == "<all_urls>" || pattern == "*://*/*" || pattern == "https://*/*";
    }
    // Must be set before the first call of usable below, which drops block and allow rules when it
    // is false.
    lists_act_ = !with_host_access_ || (http && https);
    if (!permitted_)
        return;

    // Static rulesets, in the manifest's order.
    const auto dnr = manifest.find("declarative_net_request");
    // The contains tests must come first: operator[] on a const JSON object has undefined
    // behaviour for a missing key.
    if (dnr != manifest.end() && dnr->is_object() && dnr->contains("rule_resources") &&
        (*dnr)["rule_resources"].is_array()) {
        std::set<std::string> seen;
        for (const auto& resource : (*dnr)["rule_resources"]) {
            if (!resource.is_object() || !resource.contains("id") || !resource["id"].is_string() ||
                !resource.contains("path") || !resource["path"].is_string())
                continue;
            Ruleset set;
            set.id = resource["id"].get<std::string>();
            // Ids beginning with "_" are Chromium's own.
            if (set.id.empty() || set.id.front() == '_' || !seen.insert(set.id).second)
                continue;
            // Only a default: the saved state further down replaces it where there is one.
            set.enabled = resource.value("enabled", false);
            auto path = resource["path"].get<std::string>();
            // The folder is read with relative paths: "/rules/a.json" becomes "rules/a.json".
            while (!path.empty() && path.front() == '/')
                path.erase(path.begin());
            const auto body = folder ? folder->read(path, kContentLimit) : std::nullopt;
            if (body) {
                std::vector<std::string> errors;
                set.rules = usable(parse_rules(*body), errors, lists_act_);
                set.problems = errors.size();
            } else {
                // The ruleset is still kept, with no rules, so its id stays known to
                // updateEnabledRulesets.
                set.problems = 1;  // the file itself
            }
            rulesets_.push_back(std::move(set));
        }
    }

    // What the background changed in earlier runs.
    std::error_code error;
    std::string contents;
    // On a missing file file_size reports an error and returns the largest value, so either test
    // ends the condition. That is the normal case before the first save.
    if (std::filesystem::file_size(file_, error) <= kRulesFileLimit && !error &&
        files::read_file(file_, contents) == files::Read::Done) {
        const auto stored = json::parse(contents, nullptr, false);
        if (stored.is_object()) {
            if (stored.contains("dynamic")) {
                std::vector<std::string> ignored;
                // Saved rules pass the same checks again, since the manifest's hosts may have
                // changed since they were written. Rules that no longer pass are dropped without a
                // message and are gone from the file after the next save.
                dynamic_ = usable(parse_rules(text(stored["dynamic"])), ignored, lists_act_);
            }
            if (stored.contains("enabled") && stored["enabled"].is_array()) {
                // Only enabled ids are saved, so a ruleset's absence from the list is what marks
                // it as switched off, whatever the manifest says.
                for (auto& set : rulesets_)
                    set.enabled = std::find(stored["enabled"].begin(), stored["enabled"].end(),
                                            set.id) != stored["enabled"].end();
            }
        }
    }
    // Has to follow the saved flags, because only enabled rulesets count.
    count_problems();
}

// Recounts from zero, so it can be repeated after any change of the enabled flags. With 2 problems
// in an enabled ruleset and 5 in a disabled one the result is 2.
void ExtensionRuleState::count_problems() {
    static_problems_ = 0;
    for (const auto& set : rulesets_) {
        if (set.enabled)
            static_problems_ += set.problems;
    }
}

// Writes the current members, so callers change them first and put them back if this returns
// false. Session rules are not part of the file.
bool ExtensionRuleState::save() {
    json enabled = json::array();
    for (const auto& set : rulesets_) {
        if (set.enabled)
            enabled.push_back(set.id);
    }
    const json stored = {{"dynamic", rules_json(dynamic_)}, {"enabled", enabled}};
    std::error_code error;
    // An existing folder is not an error here.
    std::filesystem::create_directories(file_.parent_path(), error);
    return !error && files::write_atomically(file_, text(stored), 0600);
}

// Removes only the file; the rules in memory stay, and a later save would write it again. A
// missing file is no error.
void ExtensionRuleState::erase() {
    std::error_code error;
    std::filesystem::remove(file_, error);
}

// Works on a copy and replaces the list only after every check has passed, so a refused update
// leaves the rules as they were.
CallResult ExtensionRuleState::update(std::vector<Rule>& rules, std::string_view argument,
                                      std::size_t limit, bool persist) {
    const auto options = json::parse(argument, nullptr, false);
    if (!options.is_object())
        return {"Invalid options.", "null", false};
    const auto removed = ids_of(options, "removeRuleIds");
    if (!removed)
        return {"Invalid removeRuleIds.", "null", false};
    std::vector<Rule> next;
    for (const auto& rule : rules) {
        // Removal comes before adding, so one call can replace a rule under its own id: from rules
        // 1 and 2, removing 1 and adding a new 1 gives 2, 1.
        if (!removed->count(rule.id))
            next.push_back(rule);
    }
    if (options.contains("addRules")) {
        if (!options["addRules"].is_array())
            return {"Invalid addRules.", "null", false};
        std::vector<std::string> errors;
        auto added = usable(parse_rules(text(options["addRules"])), errors, lists_act_);
        // One bad rule fails the whole update, as in Chromium.
        if (!errors.empty())
            return {errors.front(), "null", false};
        for (auto& rule : added) {
            const bool taken = std::any_of(next.begin(), next.end(),
                                           [&](const Rule& other) { return other.id == rule.id; });
            if (taken)
                return {"Rule with id " + std::to_string(rule.id) + " does not have a unique ID.",
                        "null", false};
            next.push_back(std::move(rule));
        }
    }
    // Checked on the final list, so a full list can still swap ten rules for ten others.
    if (next.size() > limit)
        return {"The number of rules exceeds the limit.", "null", false};
    // The new list must be in place before save, which writes the member that this reference
    // stands for; the old one is kept for the way back.
    auto previous = std::exchange(rules, std::move(next));
    if (persist && !save()) {
        rules = std::move(previous);
        return {"The rules could not be written.", "null", false};
    }
    return {{}, "null", true};
}

CallResult ExtensionRuleState::call(std::string_view operation, std::string_view argument) {
    if (!permitted_)
        return {"declarativeNetRequest needs the permission \"declarativeNetRequest\".", "null",
                false};
    // A malformed argument is not refused here; each operation that needs options checks them
    // itself.
    const auto options = json::parse(argument, nullptr, false);
    if (operation == "getEnabledRulesets") {
        json ids = json::array();
        for (const auto& set : rulesets_) {
            if (set.enabled)
                ids.push_back(set.id);
        }
        return {{}, text(ids), false};
    }
    if (operation == "updateEnabledRulesets") {
        if (!options.is_object())
            return {"Invalid options.", "null", false};
        // Holds the wanted flags by the index of rulesets_, so an unknown id found halfway leaves
        // the real flags untouched.
        std::vector<bool> next;
        for (const auto& set : rulesets_)
            next.push_back(set.enabled);
        // Disabling runs first, so an id in both lists ends up enabled.
        for (const auto& [key, on] :
             {std::pair{"disableRulesetIds", false}, std::pair{"enableRulesetIds", true}}) {
            const auto found = options.find(key);
            if (found == options.end() || found->is_null())
                continue;
            if (!found->is_array())
                return {std::string("Invalid ") + key + ".", "null", false};
            for (const auto& id : *found) {
                const auto set = std::find_if(
                    rulesets_.begin(), rulesets_.end(),
                    [&](const auto& s) { return id.is_string() && s.id == id.get<std::string>(); });
                if (set == rulesets_.end())
                    return {"Invalid ruleset id: " +
                                (id.is_string() ? id.get<std::string>() : text(id)) + ".",
                            "null", false};
                next[set - rulesets_.begin()] = on;
            }
        }
        // Counted after both lists are applied, so one call may disable a ruleset and enable
        // another while at the limit.
        if (static_cast<std::size_t>(std::count(next.begin(), next.end(), true)) >
            kEnabledRulesetLimit)
            return {"The number of enabled static rulesets exceeds the limit.", "null", false};
        std::vector<bool> previous;
        bool changed = false;
        for (std::size_t i = 0; i < rulesets_.size(); ++i) {
            previous.push_back(rulesets_[i].enabled);
            changed = changed || rulesets_[i].enabled != next[i];
            rulesets_[i].enabled = next[i];
        }
        // An update that changes nothing does not touch the disk.
        if (changed && !save()) {
            for (std::size_t i = 0; i < rulesets_.size(); ++i)
                rulesets_[i].enabled = previous[i];
            return {"The rules could not be written.", "null", false};
        }
        count_problems();
        return {{}, "null", changed};
    }
    if (operation == "getDynamicRules" || operation == "getSessionRules") {
        const auto& rules = operation == "getDynamicRules" ? dynamic_ : session_;
        std::optional<std::set<int>> only;
        // A null ruleIds counts as absent and returns all rules.
        if (options.is_object() && options.contains("ruleIds") && !options["ruleIds"].is_null()) {
            only = ids_of(options, "ruleIds");
            if (!only)
                return {"Invalid ruleIds.", "null", false};
        }
        return {{}, text(rules_json(rules, only ? &*only : nullptr)), false};
    }
    if (operation == "updateDynamicRules")
        return update(dynamic_, argument, kDynamicRuleLimit, true);
    if (operation == "updateSessionRules")
        return update(session_, argument, kSessionRuleLimit, false);
    if (operation == "getAvailableStaticRuleCount") {
        std::size_t used = 0;
        for (const auto& set : rulesets_)
            used += set.enabled ? set.rules.size() : 0;
        // Chromium's guaranteed minimum for each extension.
        constexpr std::size_t kStaticRules = 30000;
        // The test keeps the unsigned subtraction from wrapping: 1200 rules in use leave 28800,
        // and 30500 leave 0.
        return {{}, std::to_string(used > kStaticRules ? 0 : kStaticRules - used), false};
    }
    if (operation == "isRegexSupported") {
        if (!options.is_object() || !options.contains("regex") || !options["regex"].is_string())
            return {"Invalid options.", "null", false};
        // Wraps the expression in a minimal block rule, so the answer comes from the same checks
        // that a real rule has to pass.
        json rule = {{"id", 1},
                     {"condition",
                      {{"regexFilter", options["regex"]},
                       {"isUrlFilterCaseSensitive", options.value("isCaseSensitive", false)}}},
                     {"action", {{"type", "block"}}}};
        auto parsed = parse_rule(text(rule));
        const bool supported = parsed.rule && content_rule_problem(*parsed.rule).empty();
        json answer = {{"isSupported", supported}};
        if (!supported)
            answer["reason"] = "syntaxError";
        return {{}, text(answer), false};
    }
    return {"Unknown declarativeNetRequest operation.", "null", false};
}

// Returns copies in the order session, dynamic, then enabled static rulesets in the manifest's
// order.
std::vector<Rule> ExtensionRuleState::applied() const {
    std::vector<Rule> out = session_;
    out.insert(out.end(), dynamic_.begin(), dynamic_.end());
    for (const auto& set : rulesets_) {
        if (set.enabled)
            out.insert(out.end(), set.rules.begin(), set.rules.end());
    }
    return out;
}

ExtensionRules ExtensionRuleState::for_matching() const {
    ExtensionRules out;
    out.id = id_;
    out.all_need_hosts = with_host_access_;
    // hosts_ keeps the expressions as text, which web_process_entry sends as they are; here they
    // are compiled anew on each call.
    for (const auto& host : hosts_)
        out.hosts.emplace_back(host, std::regex::ECMAScript);
    out.rules = applied();
    return out;
}

std::string ExtensionRuleState::web_process_entry() const {
    json hosts = json::array();
    for (const auto& host : hosts_)
        hosts.push_back(host);
    // Without a redirect or a header change WebKit's list does all: the web processes get
    // none of the rules (a large blocking list costs them nothing per request).
    const auto rules = applied();
    const bool needed = std::any_of(rules.begin(), rules.end(), [](const Rule& rule) {
        return rule.action == ActionType::Redirect || rule.action == ActionType::ModifyHeaders;
    });
    // One redirect or header rule is enough to send all rules, block and allow rules included: 1
    // redirect among 500 rules sends 500.
    return text({{"id", id_},
                 {"withHostAccess", with_host_access_},
                 {"hosts", hosts},
                 {"rules", needed ? rules_json(rules) : json::array()}});
}

// Joins entries that are already JSON text without parsing them. A size above 1 means something
// follows the bracket, so a comma is due; no entries give "[]".
std::string web_process_rules(const std::vector<std::string>& entries) {
    std::string out = "[";
    for (const auto& entry : entries)
        out += (out.size() > 1 ? "," : "") + entry;
    return out + "]";
}

}  // namespace veska::extensions::dnr
