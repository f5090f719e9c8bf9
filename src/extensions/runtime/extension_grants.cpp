/*
 * Reads the manifest's JSON once and collects the grants from it. Names among "permissions" set
 * the flags, and host patterns go through add_host, which rewrites them in the form WebKit takes.
 * The manifest version decides which list the hosts come from. Text that is not a JSON object
 * grants nothing.
 */
#include "extensions/runtime/extension_grants.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "extensions/unpacked/extension_match.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// Keeps the list free of duplicates, as several manifest patterns can lead to the same WebKit
// pattern, for instance when they differ only in their path.
void add_once(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(std::move(text));
}

// Adds one entry for each web scheme, or two when the pattern covers subdomains. A pattern for
// http and https on "*.example.com" therefore adds four. Patterns that do not parse add nothing.
void add_host(Grants& grants, const std::string& text) {
    const auto pattern = parse_match_pattern(text);
    if (!pattern || pattern->port)
        return;
    for (const auto& scheme : pattern->schemes) {
        // Host permissions are about hosts: the path of the pattern does not narrow them.
        if (scheme != "http" && scheme != "https")
            continue;
        std::string host = pattern->any_host     ? "*"
                           : pattern->subdomains ? "*." + pattern->host
                                                 : pattern->host;
        add_once(grants.host_patterns, scheme + "://" + host + "/*");
        // "*.example.com" covers example.com itself too.
        if (pattern->subdomains && !pattern->any_host)
            add_once(grants.host_patterns, scheme + "://" + pattern->host + "/*");
    }
}

}  // namespace

Grants grants_of(const Manifest& manifest) {
    Grants grants;
    const auto text = json::parse(manifest.text, nullptr, false);
    if (!text.is_object())
        return grants;
    // A missing key or one that is no array counts as an empty list, and items that are not
    // strings are skipped.
    const auto strings = [&](const char* key) {
        std::vector<std::string> out;
        const auto list = text.find(key);
        if (list == text.end() || !list->is_array())
            return out;
        for (const auto& item : *list) {
            if (item.is_string())
                out.push_back(item.get<std::string>());
        }
        return out;
    };
    // From version 3 on, a host pattern in this list is ignored; only "host_permissions" counts
    // there.
    for (const auto& permission : strings("permissions")) {
        if (permission == "alarms")
            grants.alarms = true;
        else if (permission == "nativeMessaging")
            grants.native_messaging = true;
        else if (manifest.manifest_version < 3 &&
                 (permission == "<all_urls>" || permission.find("://") != std::string::npos))
            add_host(grants, permission);
    }
    if (manifest.manifest_version >= 3) {
        for (const auto& pattern : strings("host_permissions"))
            add_host(grants, pattern);
    }
    return grants;
}

}  // namespace veska::extensions
