/*
 * Takes webRequest listeners from registration to answer. parse_listener checks a registration and
 * yields a listener or an error text; listener_sees then tests a request against the listener's
 * filter and the extension's hosts, web_request_details writes what the listener is told, and
 * parse_blocking_answer and combine gather the replies. A second path serves quick decisions:
 * interest_table writes the filters as JSON, parse_interest_table reads them back, and interest
 * says whether a request concerns no listener, should be told or must wait. Both paths match
 * addresses through covers_parsed, and no state is kept between calls.
 */
#include "extensions/runtime/web_request.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// The order must follow the values of WebRequestEvent, since the lookups below cast between index
// and event. Moving a name here without its enumerator would report events under wrong names.
constexpr std::array<std::string_view, 8> kEventNames = {
    "onBeforeRequest",   "onBeforeSendHeaders", "onSendHeaders",   "onHeadersReceived",
    "onResponseStarted", "onCompleted",         "onErrorOccurred", "onBeforeRedirect"};

// Chromium's resource types; a filter naming another is refused.
constexpr std::array<std::string_view, 15> kTypes = {
    "main_frame", "sub_frame", "stylesheet",     "script",    "image",
    "font",       "object",    "xmlhttprequest", "ping",      "csp_report",
    "media",      "websocket", "webtransport",   "webbundle", "other"};

// Leaves characters outside ASCII unescaped and replaces invalid UTF-8, so that odd bytes in a
// header or url do not raise an exception.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Anything but a list counts as not holding the text, so values straight from a manifest or
// registration can be passed unchecked.
bool has_string(const json& list, std::string_view text) {
    return list.is_array() && std::any_of(list.begin(), list.end(), [&](const json& item) {
               return item.is_string() && item.get<std::string>() == text;
           });
}

// A glob where "*" is any run of characters.
bool glob_matches(std::string_view glob, std::string_view text) {
    // star is the place of the last "*" met and resume the place in the text where its run
    // currently ends. Only the last star is ever widened, which avoids recursion.
    std::size_t g = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = t;
        } else if (g < glob.size() && glob[g] == text[t]) {
            ++g;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching restarts just
            // behind it. With "/a*c" and "/abcc", the star first takes "b", the first "c" matches
            // but text is left over, so the star widens to "bc" and the last "c" completes the
            // match.
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so "/a*" matches "/a".
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

bool host_covered(const MatchPattern& pattern, std::string_view host) {
    if (pattern.any_host)
        return true;
    if (host == pattern.host)
        return true;
    // The character before the suffix must be a dot. For the pattern host "b.test", "a.b.test" has
    // one at index 8 - 6 - 1 = 1 and is covered, while "ab.test" has "a" at index 0 and is not.
    return pattern.subdomains && host.size() > pattern.host.size() &&
           host.ends_with(pattern.host) && host[host.size() - pattern.host.size() - 1] == '.';
}

// Entries without a name string are dropped, but a header whose value is missing or no string
// stays with an empty value. Order and repeated names are kept.
Headers headers_of(const json& list) {
    Headers out;
    if (!list.is_array())
        return out;
    for (const auto& header : list) {
        if (!header.is_object() || !header.contains("name") || !header["name"].is_string())
            continue;
        std::string value;
        if (const auto found = header.find("value"); found != header.end() && found->is_string())
            value = found->get<std::string>();
        out.emplace_back(header["name"].get<std::string>(), std::move(value));
    }
    return out;
}

json headers_json(const Headers& headers) {
    json out = json::array();
    for (const auto& [name, value] : headers)
        out.push_back({{"name", name}, {"value", value}});
    return out;
}

// Redirects a page may be sent to by an extension.
bool redirect_allowed(std::string_view address) {
    // An address that cannot be parsed is refused, as are schemes outside this list, such as
    // "javascript" and "file".
    const auto parsed = url::parse(address);
    if (!parsed)
        return false;
    const auto scheme = parsed->scheme();
    return scheme == "http" || scheme == "https" || scheme == "data" ||
           scheme == "chrome-extension";
}

}  // namespace

// The comparison is exact and case-sensitive; an unknown name gives an empty optional, which
// parse_listener reports as an invalid listener.
std::optional<WebRequestEvent> web_request_event(std::string_view name) {
    for (std::size_t i = 0; i < kEventNames.size(); ++i) {
        if (kEventNames[i] == name)
            return static_cast<WebRequestEvent>(i);
    }
    return std::nullopt;
}

// The index is not checked, so an event must have its name in kEventNames.
std::string_view web_request_event_name(WebRequestEvent event) {
    return kEventNames[static_cast<std::size_t>(event)];
}

// parse_listener uses this to refuse blocking listeners, and parse_blocking_answer to ignore
// answers to other events.
bool can_block(WebRequestEvent event) {
    // onHeadersReceived could answer too, but Veska sees responses only after WebKit took them.
    return event == WebRequestEvent::BeforeRequest || event == WebRequestEvent::BeforeSendHeaders;
}

std::vector<std::string> host_access(const Manifest& manifest) {
    const auto parsed = json::parse(manifest.text, nullptr, false);
    std::vector<std::string> out;
    if (!parsed.is_object())
        return out;
    // Both keys are read whatever the manifest version, so patterns in either list count.
    for (const char* key : {"host_permissions", "permissions"}) {
        const auto list = parsed.find(key);
        if (list == parsed.end() || !list->is_array())
            continue;
        for (const auto& item : *list) {
            if (!item.is_string())
                continue;
            auto text = item.get<std::string>();
            // API permission names fail to parse as patterns and drop out here. A pattern present
            // in both lists is kept once, at its first place.
            if (parse_match_pattern(text) && std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(std::move(text));
        }
    }
    return out;
}

// Texts that are no patterns are skipped silently, so the result can be shorter than the input and
// positions need not correspond.
std::vector<MatchPattern> parse_patterns(const std::vector<std::string>& texts) {
    std::vector<MatchPattern> out;
    for (const auto& text : texts) {
        if (auto pattern = parse_match_pattern(text))
            out.push_back(std::move(*pattern));
    }
    return out;
}

// Checks run in order and the first failure is returned as the error text, with no listener. A
// listener is returned only when the whole registration has passed.
ListenerResult parse_listener(std::string_view registration_json, const Manifest& manifest) {
    const auto registration = json::parse(registration_json, nullptr, false);
    if (!registration.is_object())
        return {std::nullopt, "Invalid listener."};
    WebRequestListener listener;
    const auto id = registration.find("id");
    const auto event = registration.find("event");
    if (id == registration.end() || !id->is_number_integer() || event == registration.end() ||
        !event->is_string())
        return {std::nullopt, "Invalid listener."};
    listener.id = id->get<long long>();
    const auto known = web_request_event(event->get<std::string>());
    if (!known)
        return {std::nullopt, "Invalid listener."};
    listener.event = *known;

    const auto filter = registration.find("filter");
    if (filter == registration.end() || !filter->is_object())
        return {std::nullopt, "The filter must be an object with urls."};
    const auto urls = filter->find("urls");
    if (urls == filter->end() || !urls->is_array() || urls->empty())
        return {std::nullopt, "The filter's urls must be a list of match patterns."};
    for (const auto& item : *urls) {
        auto pattern =
            item.is_string() ? parse_match_pattern(item.get<std::string>()) : std::nullopt;
        if (!pattern)
            return {std::nullopt, "'" + (item.is_string() ? item.get<std::string>() : dump(item)) +
                                      "' is not a valid URL pattern."};
        // The parsed pattern and its text are added together, so the two lists stay in step:
        // listener_sees matches with the first, interest_table writes out the second.
        listener.filter.urls.push_back(std::move(*pattern));
        listener.filter.url_texts.push_back(item.get<std::string>());
    }
    // Without types the list stays empty, which type_listed reads as all types; an empty list in
    // the filter means the same. One unknown type refuses the whole listener.
    if (const auto types = filter->find("types"); types != filter->end()) {
        if (!types->is_array())
            return {std::nullopt, "The filter's types must be a list."};
        for (const auto& type : *types) {
            if (!type.is_string() ||
                std::find(kTypes.begin(), kTypes.end(), type.get<std::string>()) == kTypes.end())
                return {std::nullopt, "Invalid resource type " + dump(type) + "."};
            listener.filter.types.push_back(type.get<std::string>());
        }
    }
    // A missing tabId leaves the filter's tab_id unset, and listener_sees then accepts requests
    // from all tabs.
    if (const auto tab = filter->find("tabId"); tab != filter->end()) {
        if (!tab->is_number_integer())
            return {std::nullopt, "The filter's tabId must be a number."};
        listener.filter.tab_id = tab->get<long long>();
    }

    // A missing or null extraInfoSpec counts as an empty list, giving a listener that neither
    // blocks nor receives headers.
    json spec = json::array();
    if (const auto found = registration.find("extraInfoSpec"); found != registration.end()) {
        if (!found->is_array() && !found->is_null())
            return {std::nullopt, "extraInfoSpec must be a list."};
        if (found->is_array())
            spec = *found;
    }
    // Only these three words are looked for; other entries are ignored without an error.
    listener.blocking = has_string(spec, "blocking");
    listener.request_headers = has_string(spec, "requestHeaders");
    listener.response_headers = has_string(spec, "responseHeaders");
    // Blocking needs three things: an event that can still be answered, a manifest version below 3
    // and the webRequestBlocking permission. Listeners that only observe skip these tests.
    if (listener.blocking) {
        if (!can_block(listener.event))
            return {std::nullopt, "Veska cannot wait for " +
                                      std::string(web_request_event_name(listener.event)) +
                                      " listeners: WebKit has taken the response already."};
        if (manifest.manifest_version >= 3)
            return {std::nullopt,
                    "You do not have permission to use blocking webRequest listeners. "
                    "Blocking listeners are only allowed for extensions installed by policy."};
        const auto parsed = json::parse(manifest.text, nullptr, false);
        const auto permissions = parsed.is_object() && parsed.contains("permissions")
                                     ? parsed["permissions"]
                                     : json::array();
        if (!has_string(permissions, "webRequestBlocking"))
            return {std::nullopt,
                    "Using webRequest.addListener with the blocking option requires the "
                    "'webRequestBlocking' permission."};
    }
    return {std::move(listener), {}};
}

namespace {

// Takes an address already parsed, so that testing many patterns costs one parse. Scheme, host,
// port and path must all fit.
bool covers_parsed(const MatchPattern& pattern, const url::Url& parsed) {
    const auto scheme = parsed.scheme();
    if (std::find(pattern.schemes.begin(), pattern.schemes.end(), scheme) == pattern.schemes.end())
        return false;
    if (!host_covered(pattern, parsed.hostname()))
        return false;
    // A pattern without a port, or with "*", accepts every port.
    if (pattern.port && *pattern.port != "*" && *pattern.port != parsed.port())
        return false;
    // The query is part of what the path glob must match: "/a" does not cover "/a?x=1", but "/a*"
    // does. A fragment is not included.
    std::string path(parsed.pathname());
    if (const auto query = parsed.query()) {
        path.push_back('?');
        path.append(*query);
    }
    return glob_matches(pattern.path, path);
}

}  // namespace

// An address that cannot be parsed is covered by no pattern.
bool pattern_covers(const MatchPattern& pattern, std::string_view address) {
    const auto parsed = url::parse(address);
    return parsed && covers_parsed(pattern, *parsed);
}

namespace {

// An empty pattern list covers nothing, the opposite of an empty type list in type_listed.
bool any_covers(const std::vector<MatchPattern>& patterns, const url::Url& address) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const MatchPattern& pattern) {
        return covers_parsed(pattern, address);
    });
}

bool type_listed(const std::vector<std::string>& types, std::string_view type) {
    return types.empty() || std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

// The tab and type tests come before the address is parsed, so many requests are turned away
// cheaply. The filter and the extension's hosts must both cover the address: a filter for all
// addresses shows nothing beyond the host access.
bool listener_sees(const WebRequestListener& listener, const std::vector<MatchPattern>& hosts,
                   const WebRequest& request) {
    if (listener.filter.tab_id && *listener.filter.tab_id != request.tab_id)
        return false;
    if (!type_listed(listener.filter.types, request.type))
        return false;
    const auto parsed = url::parse(request.url);
    return parsed && any_covers(listener.filter.urls, *parsed) && any_covers(hosts, *parsed);
}

std::string web_request_details(const WebRequest& request, WebRequestEvent event,
                                const WebRequestListener& listener) {
    // A top frame, id 0, has parent -1; all other frames are given the top frame as parent,
    // however deeply they are nested.
    json details = {{"requestId", request.request_id},
                    {"url", request.url},
                    {"method", request.method},
                    {"type", request.type},
                    {"tabId", request.tab_id},
                    {"frameId", request.frame_id},
                    {"parentFrameId", request.frame_id == 0 ? -1 : 0},
                    {"timeStamp", request.time_stamp}};
    if (request.initiator) {
        details["initiator"] = *request.initiator;  // Chromium
        details["originUrl"] = *request.initiator;  // Firefox
    }
    const bool sent =
        event == WebRequestEvent::BeforeSendHeaders || event == WebRequestEvent::SendHeaders;
    // Headers are included only if the listener asked for them in its extraInfoSpec, so details
    // must be written separately for listeners that asked for different things.
    if (sent && listener.request_headers)
        details["requestHeaders"] = headers_json(request.request_headers);
    const bool answered =
        event == WebRequestEvent::HeadersReceived || event == WebRequestEvent::ResponseStarted ||
        event == WebRequestEvent::Completed || event == WebRequestEvent::BeforeRedirect;
    // Without a status code, all of these fields are left out, response headers included, even for
    // events that follow a response.
    if (answered && request.status_code) {
        details["statusCode"] = *request.status_code;
        details["statusLine"] = request.status_line;
        details["fromCache"] = false;
        if (listener.response_headers)
            details["responseHeaders"] = headers_json(request.response_headers);
    }
    if (event == WebRequestEvent::BeforeRedirect)
        details["redirectUrl"] = request.redirect_url;
    if (event == WebRequestEvent::ErrorOccurred) {
        details["error"] = request.error;
        details["fromCache"] = false;
    }
    return dump(details);
}

// Text that is unreadable or no object, and answers to events that cannot block, give the default
// answer, which leaves the request as it was. Fields of a wrong type are ignored one by one.
BlockingAnswer parse_blocking_answer(std::string_view text, WebRequestEvent event) {
    BlockingAnswer answer;
    const auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object() || !can_block(event))
        return answer;
    if (const auto cancel = parsed.find("cancel"); cancel != parsed.end() && cancel->is_boolean())
        answer.cancel = cancel->get<bool>();
    // A redirect counts only before the request. One to a scheme that redirect_allowed refuses is
    // dropped, while a cancel in the same answer still holds.
    if (event == WebRequestEvent::BeforeRequest) {
        const auto redirect = parsed.find("redirectUrl");
        if (redirect != parsed.end() && redirect->is_string() &&
            redirect_allowed(redirect->get<std::string>()))
            answer.redirect_url = redirect->get<std::string>();
    }
    if (event == WebRequestEvent::BeforeSendHeaders) {
        const auto headers = parsed.find("requestHeaders");
        // An empty list is an answer too: it sets request_headers to no headers, whereas a missing
        // key leaves the field unset.
        if (headers != parsed.end() && headers->is_array())
            answer.request_headers = headers_of(*headers);
    }
    return answer;
}

// The order of calls matters. One cancel is enough and cannot be undone, the first redirect wins,
// and the last header list replaces earlier ones whole. If A redirects to X and B to Y, combining
// A and then B keeps X; if both give headers, B's remain.
void combine(BlockingAnswer& into, const BlockingAnswer& answer) {
    into.cancel = into.cancel || answer.cancel;
    if (!into.redirect_url && answer.redirect_url)
        into.redirect_url = answer.redirect_url;
    if (answer.request_headers)
        into.request_headers = answer.request_headers;
}

std::string guess_resource_type(std::string_view accept, bool page_document) {
    // WebKit's Accept values by what loads (CachedResourceRequest).
    if (accept.starts_with("text/html"))
        return page_document ? "main_frame" : "sub_frame";
    if (accept.starts_with("text/css"))
        return "stylesheet";
    if (accept.starts_with("image/"))
        return "image";
    return "other";
}

std::string interest_table(const std::vector<InterestSource>& sources) {
    json table = json::array();
    for (const auto& source : sources) {
        // Sources without a listener are skipped, since the pointer is followed below.
        if (!source.listener)
            continue;
        const auto& listener = *source.listener;
        // Event and tab id are not written, so interest can answer Tell or Wait for a request that
        // listener_sees then refuses. Patterns go out as text, to be parsed again by the reader.
        table.push_back({{"hosts", source.hosts},
                         {"urls", listener.filter.url_texts},
                         {"types", listener.filter.types},
                         {"blocking", listener.blocking}});
    }
    return dump(table);
}

// The counterpart of interest_table. Text that is no list gives an empty table, for which interest
// answers None; entries that are no objects are skipped.
std::vector<InterestEntry> parse_interest_table(std::string_view text) {
    std::vector<InterestEntry> out;
    const auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array())
        return out;
    const auto strings = [](const json& list) {
        std::vector<std::string> texts;
        if (list.is_array()) {
            for (const auto& item : list) {
                if (item.is_string())
                    texts.push_back(item.get<std::string>());
            }
        }
        return texts;
    };
    for (const auto& item : parsed) {
        if (!item.is_object())
            continue;
        InterestEntry entry;
        // Missing hosts or urls leave an empty list, so the entry matches no request, but missing
        // types make it match all types.
        entry.hosts = parse_patterns(strings(item.value("hosts", json::array())));
        entry.urls = parse_patterns(strings(item.value("urls", json::array())));
        entry.types = strings(item.value("types", json::array()));
        entry.blocking = item.value("blocking", false);
        out.push_back(std::move(entry));
    }
    return out;
}

Interest interest(const std::vector<InterestEntry>& table, std::string_view url,
                  std::string_view type) {
    auto found = Interest::None;
    // An empty table answers before the address is parsed, which keeps requests cheap while nobody
    // listens.
    if (table.empty())
        return found;
    const auto parsed = url::parse(url);
    if (!parsed)
        return found;
    for (const auto& entry : table) {
        if (!type_listed(entry.types, type) || !any_covers(entry.urls, *parsed) ||
            !any_covers(entry.hosts, *parsed))
            continue;
        // Wait is the strongest answer, so the search can stop. Tell is only remembered, because a
        // later entry may still be blocking: with a matching observer first and a matching blocker
        // second, the result is Wait.
        if (entry.blocking)
            return Interest::Wait;
        found = Interest::Tell;
    }
    return found;
}

}  // namespace veska::extensions
