#pragma once
// GDK's mouse buttons as the browser's pointer buttons (webview/keys/browser_keys.hpp).

#include <gdk/gdk.h>

#include "webview/keys/browser_keys.hpp"

namespace veska::webkitgtk {

// X11 numbers the side buttons of a mouse 8 (back) and 9 (forward); GDK passes them on as they
// are.
webview::PointerButton pointer_button(guint button);

}  // namespace veska::webkitgtk
