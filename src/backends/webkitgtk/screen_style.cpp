/*
 * Loads a style sheet into the widget's screen and remembers it for the whole process, so widgets
 * built again add nothing.
 */
#include "backends/webkitgtk/screen_style.hpp"

#include <set>

namespace veska::webkitgtk {

void add_screen_style(GtkWidget* widget, const char* css) {
    static std::set<const char*> added;
    // Keyed by address: equal text elsewhere counts as another sheet.
    if (!added.insert(css).second)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}  // namespace veska::webkitgtk
