#pragma once
// The style sheets of the backend's own widgets drawn in the chrome's look (the find bar, the
// bars and notices over a tab, the cover of a dead view): each is added to the screen once.

#include <gtk/gtk.h>

namespace veska::webkitgtk {

// Adds the CSS text to the widget's screen unless it was added already; css must live for the
// whole run (a constant).
void add_screen_style(GtkWidget* widget, const char* css);

}  // namespace veska::webkitgtk
