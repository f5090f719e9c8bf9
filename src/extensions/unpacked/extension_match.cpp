/*
 * Parses match patterns and turns each into two forms: URL patterns for WebKit's lists and a
 * regular expression over the page address. parse_match_pattern fills a MatchPattern, and
 * ScriptTarget runs its matches and excludes through webkit_patterns for the lists and through
 * address_regex for the guard. What the lists lose (a port, a narrower path, an inexact exclude)
 * the guard checks again in the page, so a change to what a pattern means has to be made in both
 * forms.
 */
#include "extensions/unpacked/extension_match.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace veska::extensions {

namespace {

// Expects lower case. These are the same six schemes that "<all_urls>" expands to in
// parse_match_pattern, so the two lists have to change together.
bool known_scheme(std::string_view scheme) {
    for (std::string_view known : {"http", "https", "file", "ftp", "ws", "wss"}) {
        if (scheme == known)
            return true;
    }
    return false;
}

// tolower is undefined for negative values, hence the step through unsigned char.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string regex_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The text between stars is escaped and each star becomes [\s\S]*, which unlike "." also takes
// line breaks: "/a*.js" gives "\/a[\s\S]*\.js".
std::string glob_regex(std::string_view glob) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t star = glob.find('*'); star != std::string_view::npos;
         star = glob.find('*', from)) {
        out += regex_escaped(glob.substr(from, star - from));
        out += "[\\s\\S]*";
        from = star + 1;
    }
    out += regex_escaped(glob.substr(from));
    return out;
}

// Leaves the port out, because the result goes into a WebKit URL pattern.
std::string host_part(const MatchPattern& pattern) {
    if (pattern.any_host)
        return "*";
    return pattern.subdomains ? "*." + pattern.host : pattern.host;
}

}  // namespace

std::optional<MatchPattern> parse_match_pattern(std::string_view text) {
    MatchPattern pattern;
    if (text == "<all_urls>") {
        pattern.schemes = {"http", "https", "file", "ftp", "ws", "wss"};
        pattern.any_host = true;
        pattern.path = "/*";
        return pattern;
    }
    const auto separator = text.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto scheme = lower(text.substr(0, separator));
    if (scheme == "*") {
        pattern.schemes = {"http", "https"};
    } else if (known_scheme(scheme)) {
        pattern.schemes = {scheme};
    } else {
        return std::nullopt;
    }
    auto rest = text.substr(separator + 3);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    auto host = rest.substr(0, slash);
    pattern.path = std::string(rest.substr(slash));
    if (scheme == "file") {
        // A file address has no host; "file:///path" is the only form.
        if (!host.empty())
            return std::nullopt;
        return pattern;
    }
    // The port, unless the host is an IPv6 literal's last bracket part.
    const auto colon = host.rfind(':');
    // In "[::1]:8080" no "]" follows the last colon, so 8080 is the port; in "[::1]" one does, so
    // the colon belongs to the address.
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        const auto port = host.substr(colon + 1);
        // Port "*" leaves pattern.port unset, the same as naming no port, and so does not make the
        // pattern inexact.
        if (port != "*") {
            if (!all_digits(port) || port.size() > 5)
                return std::nullopt;
            pattern.port = std::string(port);
        }
        host = host.substr(0, colon);
    }
    if (host == "*") {
        pattern.any_host = true;
    } else {
        if (host.starts_with("*.")) {
            pattern.subdomains = true;
            host.remove_prefix(2);
        }
        // A star may only be the whole host or its first label: "a.*.com" and "*example.com" are
        // refused, and so is "*." with nothing after it.
        if (host.empty() || host.find('*') != std::string_view::npos)
            return std::nullopt;
        pattern.host = lower(host);
    }
    return pattern;
}

std::vector<std::string> webkit_patterns(const MatchPattern& pattern) {
    const std::string path = pattern.exact() ? pattern.path : "/*";
    std::vector<std::string> out;
    for (const auto& scheme : pattern.schemes) {
        if (scheme == "file") {
            out.push_back("file://" + pattern.path);
        } else {
            out.push_back(scheme + "://" + host_part(pattern) + path);
        }
    }
    return out;
}

std::string address_regex(const MatchPattern& pattern) {
    std::string schemes;
    for (const auto& scheme : pattern.schemes) {
        if (!schemes.empty())
            schemes += '|';
        schemes += scheme;
    }
    std::string out = "^(?:" + schemes + "):\\/\\/";
    // A pattern for file alone has neither any_host nor a host, so the path follows "://"
    // directly.
    const bool file_only = pattern.schemes.size() == 1 && pattern.schemes.front() == "file";
    if (!file_only) {
        std::string host;
        if (pattern.any_host) {
            // The bracketed form comes first because an IPv6 host contains colons, which the
            // second form stops at to leave the port for the next part.
            host = "(?:\\[[^\\]\\/]*\\]|[^\\/:]*)";
        } else if (pattern.subdomains) {
            // The optional prefix has to end in a dot, so for example.com both "example.com" and
            // "a.example.com" match but "badexample.com" does not.
            host = "(?:[^\\/:]*\\.)?" + regex_escaped(pattern.host);
        } else {
            host = regex_escaped(pattern.host);
        }
        std::string port = "(?::[0-9]+)?";
        if (pattern.port) {
            // location leaves out a scheme's default port.
            const bool may_be_default = *pattern.port == "80" || *pattern.port == "443";
            port = "(?::" + *pattern.port + ")" + (may_be_default ? "?" : "");
        }
        // A file address of <all_urls> has an empty host and no port; both parts allow that.
        out += host + port;
    }
    out += glob_regex(pattern.path) + "$";
    return out;
}

// One inexact pattern in either list makes the whole target inexact; empty lists count as exact.
bool ScriptTarget::exact() const {
    return std::all_of(matches.begin(), matches.end(), [](auto& p) { return p.exact(); }) &&
           std::all_of(excludes.begin(), excludes.end(), [](auto& p) { return p.exact(); });
}

std::vector<std::string> ScriptTarget::allow_list() const {
    std::vector<std::string> out;
    for (const auto& pattern : matches) {
        for (auto& text : webkit_patterns(pattern)) {
            if (std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(std::move(text));
        }
    }
    return out;
}

std::vector<std::string> ScriptTarget::block_list() const {
    std::vector<std::string> out;
    for (const auto& pattern : excludes) {
        // A skipped exclude is not lost: it makes exact() false, so guard() carries it.
        if (!pattern.exact())
            continue;
        for (auto& text : webkit_patterns(pattern))
            out.push_back(std::move(text));
    }
    return out;
}

// Once one pattern is inexact, all of them go into the guard, since the lists let through pages of
// the widened patterns. The script rebuilds the address without its fragment, in the form
// address_regex expects, and goes on only if some include matches and no exclude does.
std::string ScriptTarget::guard() const {
    if (exact())
        return {};
    auto include = nlohmann::json::array();
    auto exclude = nlohmann::json::array();
    for (const auto& pattern : matches)
        include.push_back(address_regex(pattern));
    for (const auto& pattern : excludes)
        exclude.push_back(address_regex(pattern));
    // The patterns go in as JSON data; ensure_ascii keeps the text plain ASCII.
    return "(function (include, exclude) {\n"
           "  var address = location.protocol.slice(0, -1) + '://' + location.host +\n"
           "      location.pathname + location.search;\n"
           "  function covered(list) {\n"
           "    return list.some(function (source) { return new RegExp(source).test(address); "
           "});\n"
           "  }\n"
           "  if (!covered(include) || covered(exclude))\n"
           "    throw new Error('not a page of this content script');\n"
           "})(" +
           include.dump(-1, ' ', true) + ", " + exclude.dump(-1, ' ', true) + ");\n";
}

}  // namespace veska::extensions
