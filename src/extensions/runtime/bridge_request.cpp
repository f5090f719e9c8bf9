/*
 * Turns the JSON a script sends into a checked BridgeRequest, and builds the JSON that goes back
 * to it or on to the background. parse_bridge_request reads the fields the kinds share first, then
 * those its kind needs, and gives nothing as soon as one has the wrong type. Messages and
 * arguments stay JSON text inside the request; message_envelope parses the message back to nest it
 * beside a sender, which sender_of fills from the page's fields or from the background's address.
 */
#include "extensions/runtime/bridge_request.hpp"

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace veska::extensions {

using nlohmann::json;

namespace {

// The output is plain ASCII, and invalid UTF-8 is replaced; by default dump() would throw on it.
std::string text(const json& value) {
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// A missing field is no error: out keeps its default and the result is true. Only a value of
// another type gives false, so callers that need the field also check that out is not empty.
bool string_field(const json& request, const char* name, std::string& out) {
    const auto found = request.find(name);
    if (found == request.end())
        return true;
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// scheme://host[:port] of an http(s) address; "null" for others.
std::string origin_of(std::string_view address) {
    const auto parsed = url::parse(address);
    if (!parsed)
        return "null";
    const auto scheme = parsed->scheme();
    if (scheme != "http" && scheme != "https")
        return "null";
    return std::string(parsed->protocol()) + "//" + std::string(parsed->host());
}

}  // namespace

std::optional<BridgeRequest> parse_bridge_request(std::string_view text_in) {
    const auto request = json::parse(text_in, nullptr, false);
    // Broken text parses to a discarded value and fails is_object(). The key is looked for before
    // it is read because [] on a const object requires it to exist.
    if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string())
        return std::nullopt;
    const auto kind = request["kind"].get<std::string>();
    BridgeRequest out;
    if (!string_field(request, "url", out.url) || !string_field(request, "title", out.title))
        return std::nullopt;
    if (const auto subframe = request.find("subframe"); subframe != request.end()) {
        if (!subframe->is_boolean())
            return std::nullopt;
        out.subframe = subframe->get<bool>();
    }
    if (kind == "message") {
        out.kind = BridgeRequest::Kind::Message;
        // A request without a message carries the text "null", so message_envelope still finds
        // valid JSON to parse.
        out.message = text(request.contains("message") ? request["message"] : json());
        return out;
    }
    if (kind == "storage") {
        out.kind = BridgeRequest::Kind::Storage;
        // Both names must be there: {"kind":"storage","area":"local"} gives nothing, because
        // operation stays empty.
        if (!string_field(request, "area", out.area) ||
            !string_field(request, "operation", out.operation) || out.area.empty() ||
            out.operation.empty())
            return std::nullopt;
        out.argument = text(request.contains("argument") ? request["argument"] : json());
        return out;
    }
    if (kind == "netRequest") {
        out.kind = BridgeRequest::Kind::NetRequest;
        if (!string_field(request, "operation", out.operation) || out.operation.empty())
            return std::nullopt;
        out.argument = text(request.contains("argument") ? request["argument"] : json());
        return out;
    }
    if (kind == "connect") {
        out.kind = BridgeRequest::Kind::Connect;
        if (!string_field(request, "name", out.name))
            return std::nullopt;
        return out;
    }
    if (kind == "post" || kind == "receive" || kind == "disconnect") {
        out.kind = kind == "post"      ? BridgeRequest::Kind::Post
                   : kind == "receive" ? BridgeRequest::Kind::Receive
                                       : BridgeRequest::Kind::Disconnect;
        const auto port = request.find("port");
        // Port numbers start at 1, since 0 is what a request without a port holds; 0, 1.5 and "1"
        // are all refused.
        if (port == request.end() || !port->is_number_integer() || port->get<long long>() < 1)
            return std::nullopt;
        out.port = port->get<long long>();
        out.message = text(request.contains("message") ? request["message"] : json());
        return out;
    }
    if (kind == "cookies") {
        out.kind = BridgeRequest::Kind::Cookies;
        if (!string_field(request, "operation", out.operation) || out.operation.empty())
            return std::nullopt;
        out.argument = text(request.contains("argument") ? request["argument"] : json());
        return out;
    }
    if (kind == "alarms" || kind == "native") {
        out.kind = kind == "alarms" ? BridgeRequest::Kind::Alarms : BridgeRequest::Kind::Native;
        if (!string_field(request, "operation", out.operation) || out.operation.empty())
            return std::nullopt;
        out.argument = text(request.contains("argument") ? request["argument"] : json());
        out.message = text(request.contains("message") ? request["message"] : json());
        // The port is optional here, as a native connect or an alarms call names none, but one
        // that is given must pass the same test as above.
        if (const auto port = request.find("port"); port != request.end()) {
            if (!port->is_number_integer() || port->get<long long>() < 1)
                return std::nullopt;
            out.port = port->get<long long>();
        }
        return out;
    }
    if (kind == "webRequest") {
        out.kind = BridgeRequest::Kind::WebRequest;
        if (!string_field(request, "operation", out.operation) || out.operation.empty())
            return std::nullopt;
        out.argument = text(request.contains("listener") ? request["listener"] : json());
        return out;
    }
    if (kind == "watch") {
        out.kind = BridgeRequest::Kind::Watch;
        const auto since = request.find("since");
        // Without since the default of -1 stays; a value that is not an integer refuses the whole
        // request.
        if (since != request.end()) {
            if (!since->is_number_integer())
                return std::nullopt;
            out.since = since->get<long long>();
        }
        return out;
    }
    return std::nullopt;
}

namespace {

json sender_of(std::string_view extension_id, const BridgeRequest& request,
               bool from_content_script, std::string_view background_url) {
    json sender = {{"id", std::string(extension_id)}};
    if (from_content_script) {
        sender["url"] = request.url;
        sender["origin"] = origin_of(request.url);
        // Frames have no numbers here: only the top document's (0) is told.
        if (!request.subframe)
            sender["frameId"] = 0;
        sender["tab"] = {{"url", request.url}, {"title", request.title}, {"incognito", false}};
    } else {
        // The url in the request is ignored for the background; the address given by the caller is
        // told instead.
        sender["url"] = std::string(background_url);
        sender["origin"] = "chrome-extension://" + std::string(extension_id);
    }
    return sender;
}

}  // namespace

std::string message_envelope(std::string_view extension_id, const BridgeRequest& request,
                             bool from_content_script, std::string_view background_url) {
    // The message must be JSON text, as parse_bridge_request makes it. It is parsed so that
    // {"a":1} arrives as an object and not as a quoted string.
    const json envelope = {
        {"message", json::parse(request.message, nullptr, false)},
        {"sender", sender_of(extension_id, request, from_content_script, background_url)}};
    return text(envelope);
}

std::string connect_envelope(std::string_view extension_id, const BridgeRequest& request,
                             long long port) {
    const json envelope = {{"port", port},
                           {"name", request.name},
                           {"sender", sender_of(extension_id, request, true, {})}};
    return text(envelope);
}

std::string answer_value(std::string_view json_value) {
    // The value is put in unparsed, so it must already be valid JSON: [1] gives {"value":[1]}, and
    // an empty text gives {"value":null}.
    return "{\"value\":" + std::string(json_value.empty() ? "null" : json_value) + "}";
}

std::string answer_error(std::string_view message) {
    return text(json{{"error", std::string(message)}});
}

}  // namespace veska::extensions
