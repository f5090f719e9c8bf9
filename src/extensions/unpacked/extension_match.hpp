#pragma once
// Match patterns of content scripts ("https://*.example.com/*", "<all_urls>") and how they
// become WebKit's allow and block lists. WebKit's URL patterns know neither ports nor the query
// a match pattern's path also covers, so only patterns whose path is "/*" and that name no port
// go to WebKit as they are; the others go as the coarser "scheme://host/*" and a guard in the
// extension's script world checks the full pattern against the page address.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veska::extensions {

struct MatchPattern {
    std::vector<std::string> schemes;  // "*" stands for http and https
    bool any_host = false;             // host "*"
    bool subdomains = false;           // host "*.example.com": the host itself and below
    std::string host;                  // lower case, without "*." and port
    std::optional<std::string> port;   // none: any port
    std::string path;                  // "*" is any run of characters; covers the query too

    // WebKit can apply the pattern itself.
    bool exact() const { return !port && path == "/*"; }
};

// Nothing when the text is no valid match pattern.
std::optional<MatchPattern> parse_match_pattern(std::string_view text);

// WebKit URL patterns: the same set when exact(), a superset otherwise.
std::vector<std::string> webkit_patterns(const MatchPattern& pattern);

// An ECMAScript regular expression (for JavaScript and std::regex alike) that matches the
// address text scheme "://" host [":" port] path [query], as location gives it.
std::string address_regex(const MatchPattern& pattern);

// Where one content script entry applies.
struct ScriptTarget {
    std::vector<MatchPattern> matches;
    std::vector<MatchPattern> excludes;

    bool exact() const;
    std::vector<std::string> allow_list() const;
    // Only exact excludes: an inexact one would hide pages it does not cover.
    std::vector<std::string> block_list() const;
    // Empty when exact(); otherwise a statement that throws, ending the script it begins, on
    // pages the target does not cover.
    std::string guard() const;
};

}  // namespace veska::extensions
