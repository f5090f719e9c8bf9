#pragma once
// What the UI process and the web-process module say to each other about request blocking.
// Shared by both sides; plain constants only.

namespace veska::webkitgtk::blocking {

// The scheme that answers a blocked subresource with an empty 204; the web process rewrites a
// blocked request to kBlockedUri.
inline constexpr char kScheme[] = "veska-blocked";
inline constexpr char kBlockedUri[] = "veska-blocked:///";

// UI process to every web process, and as initialization data: the ids of the pages whose
// requests are decided now (filter installed and blocker on), GVariant type "at".
inline constexpr char kActivePagesMessage[] = "active-pages";
inline constexpr char kActivePagesType[] = "at";

// Web process to the page's view: one blocked request (no parameters).
inline constexpr char kBlockedMessage[] = "blocked";

// UI process to a page after each committed load; the module answers with the same name. A
// page without the module answers with WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE.
inline constexpr char kCheckMessage[] = "filter-check";

}  // namespace veska::webkitgtk::blocking

namespace veska::webkitgtk::blocking {

// The web processes' initialization data, GVariant type "a{sv}": kInitPages holds the active
// pages (kActivePagesType), kInitNetRequest the declarativeNetRequest rules (type "s").
inline constexpr char kInitType[] = "a{sv}";
inline constexpr char kInitPages[] = "pages";
inline constexpr char kInitNetRequest[] = "net-request";

// UI process to every web process: the declarativeNetRequest rules of every extension, as
// extensions::dnr::web_process_rules gives them (GVariant type "s").
inline constexpr char kNetRequestMessage[] = "net-request-rules";

}  // namespace veska::webkitgtk::blocking
