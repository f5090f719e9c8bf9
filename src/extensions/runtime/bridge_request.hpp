#pragma once
// What an extension's scripts ask Veska over their bridge, as JSON text, and the answers. The
// bridge of one extension is reachable only from its own content-script world and its own
// background, so the asker is known by the bridge it used; what a request tells of itself (the
// page's address) comes from the content script's world, never from the page's scripts.

#include <optional>
#include <string>
#include <string_view>

namespace veska::extensions {

struct BridgeRequest {
    enum class Kind {
        Message,     // runtime.sendMessage: message
        Storage,     // storage.<area>.<operation>(argument)
        Watch,       // storage.onChanged: the changes after `since`
        Connect,     // runtime.connect: a port of this name to the background
        Post,        // port.postMessage(message) on `port`
        Receive,     // a content script's wait for the messages on `port`
        Disconnect,  // port.disconnect() on `port`
        Cookies,     // cookies.<operation>(argument), from the background only
        Alarms,      // alarms.<operation>(argument), a background's only
        Native,      // native messaging: operation connect (argument {application}), post
                     // (message on `port`) or disconnect (`port`), a background's only
        WebRequest,  // webRequest: operation "add" or "remove" of the listener in argument
        NetRequest,  // declarativeNetRequest.<operation>(argument), from the background
    };
    Kind kind = Kind::Message;
    std::string message;  // JSON
    std::string url;      // the content script's document
    std::string title;
    bool subframe = false;
    std::string area, operation, argument;  // argument: JSON (Storage, Cookies)
    long long since = -1;
    std::string name;    // of a port
    long long port = 0;  // Post, Receive, Disconnect: a port number, 1 and up
};

// Nothing for anything that is not one of the requests above.
std::optional<BridgeRequest> parse_bridge_request(std::string_view text);

// What the background's runtime.onMessage hears: {"message": ..., "sender": {...}}. A content
// script's sender has the page's url, origin, frameId (0, in the top document only) and tab (its
// url and title); the background's own has its url.
std::string message_envelope(std::string_view extension_id, const BridgeRequest& request,
                             bool from_content_script, std::string_view background_url);

// What the background's runtime.onConnect hears: {"port": n, "name": ..., "sender": {...}},
// the sender as for messages.
std::string connect_envelope(std::string_view extension_id, const BridgeRequest& request,
                             long long port);

// The answers the scripts read: {"value": <JSON>} or {"error": "<text>"}.
std::string answer_value(std::string_view json_value);
std::string answer_error(std::string_view message);

// Chromium's words for a message without a receiver.
inline constexpr std::string_view kNoReceiver =
    "Could not establish connection. Receiving end does not exist.";

}  // namespace veska::extensions
