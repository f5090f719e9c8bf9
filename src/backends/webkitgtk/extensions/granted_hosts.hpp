#pragma once
// The hosts an extension was granted answer the fetches of its own documents (background,
// popup, options page) without CORS, as in Chromium; all others as a page's.

#include <webkit2/webkit2.h>

#include "extensions/unpacked/extension_manifest.hpp"

namespace veska::webkitgtk {
void allow_granted_hosts(WebKitWebView* view, const extensions::Manifest& manifest);
}  // namespace veska::webkitgtk
