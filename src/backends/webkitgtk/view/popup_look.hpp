#pragma once
// The pop-ups WebKit opens for a view, in the chrome's dark look, where GTK would draw them in
// its light theme beside the dark chrome: the browser's context menus of every view, and for the
// chrome's own page also the item list of a choice list. A tab's choice lists belong to its page
// and keep GTK's look.

#include <gtk/gtk.h>

namespace veska::webkitgtk {

enum class PopupLook { MenusDark, AllDark };

// From now on, the pop-ups attached to `view` are drawn as `look` says.
void darken_popups(GtkWidget* view, PopupLook look);

}  // namespace veska::webkitgtk
