#pragma once
// One extension's declarativeNetRequest rules as a WebKit content rule list. WebKit's content
// blocker knows each load's resource type, which an embedder's request hook does not, so block,
// allow, allowAllRequests and upgradeScheme are decided there. Chromium's priorities become the
// list's order (WebKit applies later rules over earlier ones): by priority, and at one
// priority redirect, upgradeScheme, block, allowAllRequests, allow, each allowing kind as
// "ignore-previous-rules". A redirect's entry lets its request pass to the web process, which
// redirects it. Each extension has a list of its own, so that one extension's allow never
// lifts another's block, as in Chromium.
//
// Only what the list says exactly is compiled; a rule with a condition WebKit cannot express
// (excluded request domains, request domains together with a URL filter, a regular expression
// beyond WebKit's, excluded methods, tab ids) is left out with a message.

#include <string>
#include <vector>

#include "extensions/runtime/dnr_rules.hpp"

namespace veska::extensions::dnr {

// Empty when the rule can be compiled exactly, else why not.
std::string content_rule_problem(const Rule& rule);

// Chromium's urlFilter as the regular expression of WebKit's url-filter.
std::string url_filter_regex(std::string_view filter);

// The list for WebKit (a JSON array); empty when nothing is to be compiled (WebKit refuses an
// empty list). rules: the extension's applied rules, every one without a problem.
std::string content_rule_list(const std::vector<Rule>& rules);

}  // namespace veska::extensions::dnr
