#pragma once
// The chrome-extension scheme of the tab context: chrome-extension://<id>/<path> answered with
// what the extension profile gives for that id, path and asking view (nothing: the load fails).
// Registered as secure, so that its pages are secure contexts, and as CORS-enabled, so that a
// page may fetch the files it is allowed to see.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veska::webkitgtk {

struct SchemeAnswer {
    std::string body;
    std::string type;     // the content type
    bool shared = false;  // for web pages: Access-Control-Allow-Origin: *
};

// id, path (percent-decoding undone, without the leading "/"), the view the load is for (may be
// null).
using SchemeResolver = std::function<std::optional<SchemeAnswer>(
    std::string_view id, std::string_view path, WebKitWebView* view)>;

// Once per context; a second call leaves the first resolver in place.
void register_extension_scheme(WebKitWebContext* context, SchemeResolver resolver);

}  // namespace veska::webkitgtk
