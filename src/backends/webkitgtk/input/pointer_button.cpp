/*
 * Maps GDK button numbers 8 and 9 to back and forward; other numbers, the primary button included,
 * give Other.
 */
#include "backends/webkitgtk/input/pointer_button.hpp"

namespace veska::webkitgtk {

webview::PointerButton pointer_button(guint button) {
    switch (button) {
        case 8:
            return webview::PointerButton::Back;
        case 9:
            return webview::PointerButton::Forward;
        default:
            return webview::PointerButton::Other;
    }
}

}  // namespace veska::webkitgtk
