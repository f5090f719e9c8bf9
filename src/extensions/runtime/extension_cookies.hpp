#pragma once
// cookies.getAll for an extension: which of the browser's cookies it may read (those of hosts
// its host permissions cover) and which of them its details ask for, as Chromium answers them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/unpacked/extension_match.hpp"

namespace veska::extensions {

// One cookie of the tab context, as the engine keeps it.
struct StoredCookie {
    std::string name;
    std::string value;
    std::string domain;  // a leading "." for a domain cookie, none for a host-only one
    std::string path;
    bool secure = false;
    bool http_only = false;
    std::optional<double> expires;  // seconds since 1970; none: a session cookie
    std::string same_site;          // "no_restriction", "lax", "strict" or "unspecified"
};

// The host permissions of manifest.json's text: the match patterns among "permissions" (V2)
// and "host_permissions" (V3).
std::vector<MatchPattern> host_permissions(std::string_view manifest_json);

struct CookieAnswer {
    std::string value;  // a JSON array of cookie objects
    std::string error;  // set instead when the details are not valid
};

// details: cookies.getAll's argument as JSON (url, domain, name, path, secure, session,
// storeId); a cookie comes only when a host permission covers its host.
CookieAnswer cookies_get_all(const std::vector<StoredCookie>& cookies,
                             std::string_view details_json, const std::vector<MatchPattern>& hosts);

}  // namespace veska::extensions
