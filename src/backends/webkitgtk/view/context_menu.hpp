#pragma once
// WebKit's proposed context menu, cut down and labelled by the browser's rule
// (webview/behaviour/context_menu.hpp); only the mapping of WebKit's items lives here.

#include <webkit2/webkit2.h>

#include "webview/behaviour/context_menu.hpp"

namespace veska::webkitgtk {

// Rebuilds `menu` in place; false when nothing is left to show.
bool shape_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit,
                        webview::MenuPlace place);

}  // namespace veska::webkitgtk
