#pragma once
// An extension's reads of the tab context's cookies (cookies.getAll) from WebKit's cookie
// manager; which of them it may see is decided in extensions/runtime/extension_cookies.hpp.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/unpacked/extension_match.hpp"

namespace veska::webkitgtk {

class ExtensionCookies {
  public:
    // cookies: the tab context's manager; hosts: the extension's host permissions.
    ExtensionCookies(WebKitCookieManager* cookies, std::vector<extensions::MatchPattern> hosts);
    ~ExtensionCookies();
    ExtensionCookies(const ExtensionCookies&) = delete;
    ExtensionCookies& operator=(const ExtensionCookies&) = delete;

    // done gets the bridge's answer text ({"value": [...]} or {"error": ...}), an error when
    // this object goes first; it must not need this object.
    void get_all(std::string details, std::function<void(std::string)> done);

  private:
    struct Read;
    static void on_cookies(GObject* manager, GAsyncResult* result, gpointer data);

    GObjectPtr<WebKitCookieManager> cookies_;
    std::vector<extensions::MatchPattern> hosts_;
    GObjectPtr<GCancellable> cancellable_;
};

}  // namespace veska::webkitgtk
