#pragma once
// chrome.webRequest's portable side: which listener sees which request (its filter and the
// extension's host permissions), the details a listener is given, the blocking answers and how
// the answers of several listeners combine, and the deadline after which a request goes on
// unchanged. An engine reports what it sees of a request as a WebRequest and applies the
// combined answer where it decides the request.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extensions/unpacked/extension_manifest.hpp"
#include "extensions/unpacked/extension_match.hpp"

namespace veska::extensions {

enum class WebRequestEvent {
    BeforeRequest,
    BeforeSendHeaders,
    SendHeaders,
    HeadersReceived,
    ResponseStarted,
    Completed,
    ErrorOccurred,
    BeforeRedirect,
};

// "onBeforeRequest" and so on; nothing for another name.
std::optional<WebRequestEvent> web_request_event(std::string_view name);
std::string_view web_request_event_name(WebRequestEvent event);

// The events at which a blocking answer can change the request.
bool can_block(WebRequestEvent event);

using Headers = std::vector<std::pair<std::string, std::string>>;

// What is known of one request at an event.
struct WebRequest {
    std::string request_id;
    std::string url;
    std::string method = "GET";
    std::string type = "other";  // main_frame, sub_frame, stylesheet, script, image, ...
    long long tab_id = -1;
    long long frame_id = 0;
    double time_stamp = 0;  // milliseconds since the epoch
    std::optional<std::string> initiator;
    Headers request_headers;
    std::optional<int> status_code;
    std::string status_line;
    Headers response_headers;
    std::string error;         // onErrorOccurred
    std::string redirect_url;  // onBeforeRedirect: where the server sends it
};

// A listener's filter: urls (match patterns, at least one), types, tabId.
struct RequestFilter {
    std::vector<MatchPattern> urls;
    std::vector<std::string> url_texts;  // as written, for the interest table
    std::vector<std::string> types;      // empty: every type
    std::optional<long long> tab_id;
};

struct WebRequestListener {
    long long id = 0;  // the extension's own number for it
    WebRequestEvent event = WebRequestEvent::BeforeRequest;
    RequestFilter filter;
    bool blocking = false;
    bool request_headers = false;   // extraInfoSpec "requestHeaders"
    bool response_headers = false;  // extraInfoSpec "responseHeaders"
};

// The listener of a registration {id, event, filter, extraInfoSpec}; an error text for a filter
// or event Chromium would refuse, or a blocking one the extension may not have. Manifest V2
// follows Firefox ESR (blocking with the "webRequestBlocking" permission), Manifest V3 Chromium
// (blocking only for extensions installed by policy, which Veska has none of).
struct ListenerResult {
    std::optional<WebRequestListener> listener;
    std::string error;
};
ListenerResult parse_listener(std::string_view registration_json, const Manifest& manifest);

// The hosts the extension may see requests to: "host_permissions" and the match patterns of
// "permissions" (optional ones are never granted).
std::vector<std::string> host_access(const Manifest& manifest);
std::vector<MatchPattern> parse_patterns(const std::vector<std::string>& texts);

// The request address is covered by the pattern: scheme, host (with subdomains), port and
// path with its query.
bool pattern_covers(const MatchPattern& pattern, std::string_view address);

// The listener sees the request: its event's filter covers it and the extension has host
// access to its address.
bool listener_sees(const WebRequestListener& listener, const std::vector<MatchPattern>& hosts,
                   const WebRequest& request);

// The details object a listener is called with, as JSON: requestId, url, method, type, tabId,
// frameId, parentFrameId, timeStamp, initiator / originUrl where known, statusCode and
// statusLine after a response, the headers the listener asked for, error at onErrorOccurred,
// redirectUrl at onBeforeRedirect.
std::string web_request_details(const WebRequest& request, WebRequestEvent event,
                                const WebRequestListener& listener);

// A blocking listener's answer, and the combined answer of all of them.
struct BlockingAnswer {
    bool cancel = false;
    std::optional<std::string> redirect_url;
    std::optional<Headers> request_headers;

    bool changes() const { return cancel || redirect_url || request_headers; }
};

// What a listener returned (JSON of a BlockingResponse, or anything else: no change), kept to
// what the event allows: redirects to http, https, data and the extension's own pages only.
BlockingAnswer parse_blocking_answer(std::string_view json, WebRequestEvent event);

// Adds a later listener's answer: a cancel wins, the first redirect stays, the last header set
// stays (as Chromium and Firefox settle conflicts of one request).
void combine(BlockingAnswer& into, const BlockingAnswer& answer);

// How long a request waits for blocking listeners. A listener that answers in time is waited
// for every time; once one missed the deadline, requests go on at once without its answer
// until a late answer shows that it is alive again. So a dead background costs one deadline,
// and a slow one at most one in two requests. Kept per extension where the listeners are
// called, and per web process, whose wait is the last guard (a UI process that answers
// nothing in time).
class DeadlineRule {
  public:
    // The web process's wait, and the listeners' share of it: the rest is the way back.
    static constexpr int kDeadlineMs = 500;
    static constexpr int kListenerDeadlineMs = 400;

    // Milliseconds to wait for the next answer; 0: do not wait.
    int wait_ms() const { return late_ ? 0 : kDeadlineMs; }
    void answered_in_time() { late_ = false; }
    void missed() { late_ = true; }
    void answered_late() { late_ = false; }

  private:
    bool late_ = false;
};

// The type of a request as far as its Accept header and whether it loads the page's document
// tell: main_frame, sub_frame, stylesheet, image, or other (scripts, fetch and XHR all ask for
// "*/*").
std::string guess_resource_type(std::string_view accept, bool page_document);

// What a web process is told ahead of its requests: per listener the hosts it may see, its
// filter and whether it blocks, so that it reports only the requests someone sees and waits
// only for those a blocking listener sees. The tab is left to the receiving side.
struct InterestEntry {
    std::vector<MatchPattern> hosts;
    std::vector<MatchPattern> urls;
    std::vector<std::string> types;
    bool blocking = false;
};
struct InterestSource {
    std::vector<std::string> hosts;  // the extension's host patterns as written
    const WebRequestListener* listener = nullptr;
};
std::string interest_table(const std::vector<InterestSource>& sources);
std::vector<InterestEntry> parse_interest_table(std::string_view json);

enum class Interest { None, Tell, Wait };
Interest interest(const std::vector<InterestEntry>& table, std::string_view url,
                  std::string_view type);

}  // namespace veska::extensions
