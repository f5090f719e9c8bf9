/*
 * Turns each load of the extension scheme in a web context into a call of one resolver, and the
 * resolver's result into a WebKit response. register_extension_scheme() puts the resolver on the
 * heap and hands it to WebKit, which passes it back to answer() as its data. answer() splits the
 * address into host and path and finishes the request once, either with the error from refuse() or
 * with a full response.
 */
#include "backends/webkitgtk/extensions/extension_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "extensions/unpacked/extension_resources.hpp"

namespace veska::webkitgtk {

namespace {

// Marks a context that already has the scheme. The pointer stored under it is not owned there.
constexpr const char* kResolverKey = "veska-extension-scheme";

void refuse(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not available");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& resolve = *static_cast<SchemeResolver*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The encoded flag keeps the parser from decoding the path, so it is decoded just once below:
    // %2520 becomes %20, not a space.
    g_autoptr(GUri) parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    const char* path = parsed ? g_uri_get_path(parsed) : nullptr;
    // "/" stays encoded as a part of a name; a NUL cannot be one.
    g_autofree char* decoded = path ? g_uri_unescape_string(path, "/") : nullptr;
    // decoded is also null when GLib rejects an escape, as it does for a malformed one, for %00
    // and for %2F, so such addresses are refused.
    if (!host || !decoded || decoded[0] != '/') {
        refuse(request);
        return;
    }
    auto found = resolve(host, decoded + 1, webkit_uri_scheme_request_get_web_view(request));
    if (!found) {
        refuse(request);
        return;
    }
    // The bytes point into this string without a copy. It must live on the heap until the last
    // reference to them goes, when the free function deletes it.
    auto* body = new std::string(std::move(found->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    g_bytes_unref(bytes);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The headers stand for the whole response: its type goes in there too.
    soup_message_headers_append(headers, "Content-Type", found->type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (found->shared)
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes them
    webkit_uri_scheme_response_set_content_type(response, found->type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_extension_scheme(WebKitWebContext* context, SchemeResolver resolver) {
    if (g_object_get_data(G_OBJECT(context), kResolverKey))
        return;
    // The scheme registration owns the resolver and deletes it through the destroy function below.
    // The object data gets no destroy function, since that would delete it twice.
    auto* held = new SchemeResolver(std::move(resolver));
    g_object_set_data(G_OBJECT(context), kResolverKey, held);
    const std::string scheme(extensions::kExtensionScheme);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), answer, held,
        [](gpointer data) { delete static_cast<SchemeResolver*>(data); });
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace veska::webkitgtk
