#pragma once
// The declarativeNetRequest rules of one extension: its static rulesets (those the manifest
// enables, or as updateEnabledRulesets left them), its dynamic rules (kept in a file of their
// own beside its storage, removed with the extension) and its session rules (for this run),
// and the calls of its background that read and change them. Rules that WebKit cannot apply
// exactly are left out: an update that brings one fails with the reason, a static ruleset's
// are counted for the extensions view.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/runtime/dnr_match.hpp"
#include "extensions/runtime/dnr_rules.hpp"
#include "extensions/unpacked/extension_files.hpp"

namespace veska::extensions::dnr {

// web_data_folder/extension-storage/<id>.rules.json
std::filesystem::path rules_path(const std::filesystem::path& web_data_folder, std::string_view id);

// Chromium's limits.
inline constexpr std::size_t kDynamicRuleLimit = 30000;
inline constexpr std::size_t kSessionRuleLimit = 5000;
inline constexpr std::size_t kEnabledRulesetLimit = 50;

struct CallResult {
    std::string error;           // empty: done
    std::string value = "null";  // JSON
    bool changed = false;        // the applied rules changed
};

class ExtensionRuleState {
  public:
    // manifest_text: manifest.json as JSON; folder: the extension's own, to read the rulesets.
    ExtensionRuleState(std::string id, std::string_view manifest_text, ExtensionFolder* folder,
                       std::filesystem::path file);

    // Whether the extension asked for the interface.
    bool permitted() const { return permitted_; }

    // getEnabledRulesets, updateEnabledRulesets, getDynamicRules, updateDynamicRules,
    // getSessionRules, updateSessionRules, getAvailableStaticRuleCount, isRegexSupported;
    // argument as the background gave it (JSON).
    CallResult call(std::string_view operation, std::string_view argument);

    // Session, dynamic, then the enabled static rules, as they apply.
    std::vector<Rule> applied() const;
    // The rules of enabled static rulesets that were left out: invalid, or not expressible.
    std::size_t static_problems() const { return static_problems_; }

    // What the web processes need to decide requests: host access and the applied rules.
    ExtensionRules for_matching() const;
    // The same as one JSON object for the web processes (read_rule_sets); the rules only when
    // one of them redirects or changes headers, the web processes' work.
    std::string web_process_entry() const;

    void erase();

  private:
    struct Ruleset {
        std::string id;
        std::vector<Rule> rules;
        bool enabled = false;
        std::size_t problems = 0;  // rules left out, or 1 for a file that cannot be read
    };
    bool save();
    void count_problems();
    CallResult update(std::vector<Rule>& rules, std::string_view argument, std::size_t limit,
                      bool persist);

    std::string id_;
    std::filesystem::path file_;
    bool permitted_ = false;
    bool with_host_access_ = false;
    // WebKit's lists may block, allow and upgrade: no host access is asked for them, or the
    // extension has it everywhere.
    bool lists_act_ = true;
    std::vector<std::string> hosts_;  // regular expressions
    std::vector<Ruleset> rulesets_;
    std::vector<Rule> dynamic_, session_;
    std::size_t static_problems_ = 0;
};

// Joins the entries of all extensions, oldest installation first.
std::string web_process_rules(const std::vector<std::string>& entries);

}  // namespace veska::extensions::dnr
