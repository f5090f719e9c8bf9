/*
 * Turns the host patterns a manifest grants into the view's CORS allowlist.
 */
#include "backends/webkitgtk/extensions/granted_hosts.hpp"

#include <vector>

#include "extensions/runtime/extension_grants.hpp"

namespace veska::webkitgtk {

void allow_granted_hosts(WebKitWebView* view, const extensions::Manifest& manifest) {
    const auto hosts = extensions::grants_of(manifest).host_patterns;
    std::vector<const gchar*> allowlist;
    for (const auto& pattern : hosts)
        allowlist.push_back(pattern.c_str());
    // The array has no length, so a null entry must end it; its pointers borrow from hosts.
    allowlist.push_back(nullptr);
    webkit_web_view_set_cors_allowlist(view, hosts.empty() ? nullptr : allowlist.data());
}

}  // namespace veska::webkitgtk
