/*
 * Answers cookies.getAll by filtering a list of cookies handed in by the caller. host_permissions
 * turns the manifest's text into match patterns, and cookies_get_all takes them together with the
 * cookies and the details. It checks the details first and gives up on the first bad one; then
 * each cookie has to pass the host permissions before the filters are looked at, and those that
 * pass all of them go into a JSON array. Hosts and domains are compared in lower case and without
 * a leading dot. Nothing is kept between calls.
 */
#include "extensions/runtime/extension_cookies.hpp"

#include <algorithm>
#include <cctype>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A cookie's domain without the leading dot of a domain cookie.
std::string_view bare(std::string_view domain) {
    return domain.starts_with('.') ? domain.substr(1) : domain;
}

bool at_or_below(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

bool web_scheme(const MatchPattern& pattern) {
    return std::any_of(pattern.schemes.begin(), pattern.schemes.end(),
                       [](const std::string& s) { return s == "http" || s == "https"; });
}

// One matching http or https pattern is enough. Only the host part decides: the pattern's path and
// port are not compared, since a cookie is judged by its domain alone. The host must come bare and
// in lower case.
bool permitted(std::string_view host, const std::vector<MatchPattern>& hosts) {
    return std::any_of(hosts.begin(), hosts.end(), [host](const MatchPattern& pattern) {
        if (!web_scheme(pattern))
            return false;
        if (pattern.any_host)
            return true;
        return pattern.subdomains ? at_or_below(host, pattern.host) : host == pattern.host;
    });
}

// RFC 6265's path match: the cookie's path is the request path or a directory above it.
bool path_matches(std::string_view request, std::string_view cookie) {
    // The cookie path "/docs" matches "/docs" and "/docs/a", but not "/docsearch", where the
    // character after the prefix is "e". The equal-length case is tested first, so that the index
    // below stays inside the request.
    if (!request.starts_with(cookie))
        return false;
    return request.size() == cookie.size() || cookie.ends_with('/') ||
           request[cookie.size()] == '/';
}

// Whether the cookie would go with a request to this address.
bool sent_to(const StoredCookie& cookie, const url::Url& address) {
    const auto host = lower(address.hostname());
    // No leading dot means that the cookie belongs to exactly one host; with the dot it also goes
    // to the hosts below it.
    const bool host_only = !cookie.domain.starts_with('.');
    const auto domain = lower(bare(cookie.domain));
    if (host_only ? host != domain : !at_or_below(host, domain))
        return false;
    if (cookie.secure && address.scheme() != "https")
        return false;
    const auto path = address.pathname();
    return path_matches(path.empty() ? "/" : path, cookie.path.empty() ? "/" : cookie.path);
}

json shown(const StoredCookie& cookie) {
    json out = {{"name", cookie.name},
                {"value", cookie.value},
                {"domain", cookie.domain},
                {"hostOnly", !cookie.domain.starts_with('.')},
                {"path", cookie.path},
                {"secure", cookie.secure},
                {"httpOnly", cookie.http_only},
                {"sameSite", cookie.same_site.empty() ? "unspecified" : cookie.same_site},
                {"session", !cookie.expires},
                {"storeId", "0"}};
    // A session cookie gets no expirationDate at all, rather than a null one.
    if (cookie.expires)
        out["expirationDate"] = *cookie.expires;
    return out;
}

CookieAnswer invalid(std::string text) {
    return {{}, std::move(text)};
}

struct Details {
    std::optional<std::string> url, domain, name, path, store;
    std::optional<bool> secure, session;
};

// Nothing when a detail has the wrong type; absent and null details are left out.
std::optional<Details> read_details(const json& details) {
    Details out;
    // Reads one detail into its optional and gives false only for a wrong type. The type is tested
    // before get, which would throw on a mismatch. An absent or null detail leaves the optional
    // empty, which later means "do not filter by this".
    const auto read = [&details](const char* key, auto& into, auto is_type) {
        const auto found = details.find(key);
        if (found == details.end() || found->is_null())
            return true;
        if (!is_type(*found))
            return false;
        into = found->template get<typename std::decay_t<decltype(into)>::value_type>();
        return true;
    };
    const auto is_string = [](const json& value) { return value.is_string(); };
    const auto is_boolean = [](const json& value) { return value.is_boolean(); };
    if (read("url", out.url, is_string) && read("domain", out.domain, is_string) &&
        read("name", out.name, is_string) && read("path", out.path, is_string) &&
        read("storeId", out.store, is_string) && read("secure", out.secure, is_boolean) &&
        read("session", out.session, is_boolean))
        return out;
    return std::nullopt;
}

}  // namespace

std::vector<MatchPattern> host_permissions(std::string_view manifest_json) {
    std::vector<MatchPattern> out;
    // Parsed without exceptions and with comments allowed; text that is not valid JSON ends up as
    // a non-object and gives no patterns, hence no cookies.
    const auto manifest = json::parse(manifest_json, nullptr, false, true);
    if (!manifest.is_object())
        return out;
    for (const char* key : {"permissions", "host_permissions"}) {
        const auto list = manifest.find(key);
        if (list == manifest.end() || !list->is_array())
            continue;
        for (const auto& entry : *list) {
            if (!entry.is_string())
                continue;
            // The "permissions" list also holds names of interfaces; whatever does not parse as a
            // match pattern is passed over.
            if (auto pattern = parse_match_pattern(entry.get<std::string>()))
                out.push_back(std::move(*pattern));
        }
    }
    return out;
}

CookieAnswer cookies_get_all(const std::vector<StoredCookie>& cookies,
                             std::string_view details_json,
                             const std::vector<MatchPattern>& hosts) {
    const auto details = json::parse(details_json, nullptr, false);
    if (!details.is_object())
        return invalid("cookies.getAll needs an object of details.");
    const auto read = read_details(details);
    if (!read)
        return invalid("cookies.getAll: a detail has the wrong type.");
    // There is a single store, "0", the same id that shown puts on each cookie.
    if (read->store && *read->store != "0")
        return invalid("Invalid cookie store id: " + *read->store);
    std::optional<url::Url> address;
    if (read->url) {
        address = url::parse(*read->url);
        if (!address)
            return invalid("Invalid url: " + *read->url);
    }
    // ".Example.com" and "example.com" become the same filter, which takes in the hosts below it
    // too.
    const auto domain = read->domain ? std::optional(lower(bare(*read->domain))) : std::nullopt;

    json out = json::array();
    for (const auto& cookie : cookies) {
        const auto host = lower(bare(cookie.domain));
        // A cookie outside the permissions is dropped silently: the answer carries no error, so
        // the extension is not told that there was one.
        if (!permitted(host, hosts))
            continue;
        if (address && !sent_to(cookie, *address))
            continue;
        if (domain && !at_or_below(host, *domain))
            continue;
        // The path detail is compared exactly, unlike the path of the url detail, which sent_to
        // matches by directory.
        if ((read->name && cookie.name != *read->name) ||
            (read->path && cookie.path != *read->path))
            continue;
        // Having an expiry is the opposite of being a session cookie, so equal values mean a
        // mismatch: session true with an expiry set is skipped, and so is session false without
        // one.
        if ((read->secure && cookie.secure != *read->secure) ||
            (read->session && cookie.expires.has_value() == *read->session))
            continue;
        out.push_back(shown(cookie));
    }
    // Cookie bytes that are not valid UTF-8 are replaced; with the default handler dump would
    // throw on them.
    return {out.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

}  // namespace veska::extensions
