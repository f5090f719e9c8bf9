#pragma once
// WebKit's and GLib's load errors as the browser's reasons for its error page.

#include <glib.h>

#include "webview/pages/notice_pages.hpp"

namespace veska::webkitgtk {

webview::LoadFailure load_failure(const GError* error);

}  // namespace veska::webkitgtk
