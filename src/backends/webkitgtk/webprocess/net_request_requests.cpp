/*
 * Applies the extensions' rules to the requests of web pages and keeps a repeated block report
 * from counting twice. set_rules fills one rule list shared by the pages of the process; watch
 * connects the handler that guesses a request's type from its Accept header, asks dnr::decide and
 * rewrites the address or the headers. first_block works from console reports instead and
 * remembers the loads per page, until the handler sees the page's document load anew. The ad
 * blocker's handler has to be connected before watch, so that its rewritten address is seen here.
 */
#include "backends/webkitgtk/webprocess/net_request_requests.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backends/webkitgtk/blocking/request_blocking_protocol.hpp"
#include "extensions/runtime/dnr_match.hpp"

namespace veska::webkitgtk::net_request {

namespace {

namespace dnr = extensions::dnr;
namespace blocking = veska::webkitgtk::blocking;

std::vector<dnr::ExtensionRules> rules;

// The loads blocked in each page's current document, by address.
struct Blocked {
    std::string document;
    std::vector<std::string> loads;
};
std::map<guint64, Blocked> blocked_loads;

bool extension_page(WebKitWebPage* page) {
    const char* uri = webkit_web_page_get_uri(page);
    return uri && g_str_has_prefix(uri, "chrome-extension:");
}

// What WebKit tells of a request's type here: its Accept header. Documents, style sheets and
// images have their own; scripts, fetches, pings, fonts and media share "*/*".
std::uint32_t types_of(WebKitWebPage* page, WebKitURIRequest* request, std::string_view uri) {
    using dnr::bit;
    using Type = dnr::ResourceType;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* accept = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
    const std::string_view text = accept ? accept : "";
    if (text.starts_with("text/html")) {
        const char* page_uri = webkit_web_page_get_uri(page);
        // Only the page's own address proves a main frame. Another document could be either kind,
        // so both bits are set and single() is false for it.
        if (page_uri && uri == page_uri)
            return bit(Type::MainFrame);
        return bit(Type::SubFrame) | bit(Type::MainFrame);
    }
    if (text.starts_with("text/css"))
        return bit(Type::Stylesheet);
    if (text.starts_with("image/"))
        return bit(Type::Image);
    return bit(Type::Script) | bit(Type::XmlHttpRequest) | bit(Type::Ping) | bit(Type::Font) |
           bit(Type::Media) | bit(Type::Object) | bit(Type::CspReport) | bit(Type::Other);
}

// True for exactly one bit. Taking 1 away clears the lowest set bit and sets those below it: 4 & 3
// is 0, so one type; 6 & 5 is 4, so more than one. 0, no type, is false.
bool single(std::uint32_t types) {
    return types && !(types & (types - 1));
}

void change_headers(WebKitURIRequest* request, const std::vector<dnr::HeaderChange>& changes) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (!headers)
        return;
    for (const auto& change : changes) {
        const char* name = change.header.c_str();
        switch (change.operation) {
            case dnr::HeaderChange::Operation::Remove:
                soup_message_headers_remove(headers, name);
                break;
            case dnr::HeaderChange::Operation::Set:
                soup_message_headers_replace(headers, name, change.value.c_str());
                break;
            case dnr::HeaderChange::Operation::Append: {
                const char* old = soup_message_headers_get_one(headers, name);
                if (!old) {
                    soup_message_headers_replace(headers, name, change.value.c_str());
                    break;
                }
                // Built as a string of its own first, because old points into the headers and the
                // replace frees it. A cookie "a=1" with "b=2" appended becomes "a=1; b=2"; other
                // headers are joined with a comma.
                const std::string joined =
                    std::string(old) + (change.header == "cookie" ? "; " : ", ") + change.value;
                soup_message_headers_replace(headers, name, joined.c_str());
                break;
            }
        }
    }
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri)
        return FALSE;
    // A new load of the document (the same address again, too) starts a new count.
    if (types_of(page, request, uri) == dnr::bit(dnr::ResourceType::MainFrame))
        blocked_loads.erase(webkit_web_page_get_id(page));
    if (rules.empty() || extension_page(page))
        return FALSE;
    const std::string_view address = uri;
    // The ad blocker's answer and the browser's own schemes are nobody's to change.
    if (!address.starts_with("http:") && !address.starts_with("https:") &&
        !address.starts_with("ws:") && !address.starts_with("wss:"))
        return FALSE;
    dnr::Request asked;
    // Matching leaves out the fragment: an address ending in "/x#top" is asked as "/x". Without a
    // '#', find gives npos and the whole address is taken.
    asked.url = std::string(address.substr(0, address.find('#')));
    const char* method = webkit_uri_request_get_http_method(request);
    g_autofree char* lowered = g_ascii_strdown(method ? method : "GET", -1);
    asked.method = lowered;
    const char* page_uri = webkit_web_page_get_uri(page);
    asked.types = types_of(page, request, address);
    if (page_uri && !(asked.types == dnr::bit(dnr::ResourceType::MainFrame))) {
        asked.initiator = page_uri;
        asked.top = page_uri;
    }
    const auto decision = dnr::decide(rules, asked);
    switch (decision.kind) {
        case dnr::Decision::Kind::Block:
            // WebKit's list blocks what it can tell; this is what it let pass as another type.
            if (!single(asked.types))
                return FALSE;
            webkit_web_page_send_message_to_view(
                page, webkit_user_message_new(blocking::kBlockedMessage, nullptr), nullptr, nullptr,
                nullptr);
            webkit_uri_request_set_uri(request, blocking::kBlockedUri);
            return FALSE;
        case dnr::Decision::Kind::Redirect:
        case dnr::Decision::Kind::Upgrade:
            webkit_uri_request_set_uri(request, decision.url.c_str());
            break;
        default:
            break;
    }
    // Reached for redirects, upgrades and the default case, so one decision can change both
    // address and headers; a block has returned already.
    change_headers(request, decision.request_headers);
    return FALSE;
}

}  // namespace

void set_rules(const char* text) {
    // The old list is replaced as a whole, so the text has to carry the rules of all extensions.
    rules = dnr::read_rule_sets(text ? text : "");
}

void watch(WebKitWebPage* page) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

bool counts(WebKitWebPage* page) {
    return !rules.empty() && !extension_page(page);
}

// Asking changes the answer: a new load is recorded, so the same report gives true, then false.
// The report must not be null, as it becomes a string_view at once. A text without the expected
// words, or with a load that is not http or https, gives true and is not recorded.
bool first_block(WebKitWebPage* page, const char* report) {
    constexpr std::string_view kFrom = " from loading a resource from ";
    const std::string_view text = report;
    const auto at = text.rfind(kFrom);
    if (at == std::string_view::npos)
        return true;
    const auto load = text.substr(at + kFrom.size());
    if (!load.starts_with("http:") && !load.starts_with("https:"))
        return true;
    const char* uri = webkit_web_page_get_uri(page);
    auto& seen = blocked_loads[webkit_web_page_get_id(page)];
    // The page's id stays while its document changes, so a different address empties the list; a
    // reload of the same address is caught by the erase in on_send_request.
    if (seen.document != (uri ? uri : "")) {
        seen.document = uri ? uri : "";
        seen.loads.clear();
    }
    if (std::find(seen.loads.begin(), seen.loads.end(), load) != seen.loads.end())
        return false;
    seen.loads.emplace_back(load);
    return true;
}

}  // namespace veska::webkitgtk::net_request
