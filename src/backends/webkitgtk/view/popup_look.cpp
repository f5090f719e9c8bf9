#include "backends/webkitgtk/view/popup_look.hpp"

namespace veska::webkitgtk {
namespace {

// A view's look, stored as its value + 1: a widget without the key reads as 0.
constexpr const char* kLookKey = "veska-popup-look";
constexpr const char* kDarkClass = "veska-chrome";

// The chrome's palette: panel background and text, the hover tint, the dimmed text.
constexpr const char* kPopupStyle = R"css(
window.veska-chrome menu, window.veska-chrome .menu {
  background-color: #20202c; color: #f5f2ff; border: 1px solid rgba(255, 255, 255, 0.12); }
window.veska-chrome menuitem { color: #f5f2ff; }
window.veska-chrome menuitem:hover { background-color: #3a3650; color: #ffffff; }
window.veska-chrome menuitem:disabled, window.veska-chrome menuitem:disabled label {
  color: #8e8999; }
window.veska-chrome menu separator { background-color: rgba(255, 255, 255, 0.12); }
window.veska-chrome scrolledwindow.frame { border-color: rgba(255, 255, 255, 0.12); }
window.veska-chrome, window.veska-chrome treeview.view { background-color: #20202c; color: #f5f2ff; }
window.veska-chrome treeview.view:hover, window.veska-chrome treeview.view:selected {
  background-color: #3a3650; color: #ffffff; }
)css";

// Every window GTK maps: a pop-up window attached to one of the views is marked dark as the
// view's look says. A context menu's window holds a GtkMenu.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(widget))
        return TRUE;
    GtkWidget* owner = gtk_window_get_attached_to(GTK_WINDOW(widget));
    const auto look = owner ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(owner), kLookKey)) : 0;
    const bool menu = GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(widget)));
    if (look == static_cast<int>(PopupLook::AllDark) + 1 ||
        (look == static_cast<int>(PopupLook::MenusDark) + 1 && menu))
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), kDarkClass);
    return TRUE;  // stays for every later window
}

}  // namespace

void darken_popups(GtkWidget* view, PopupLook look) {
    g_object_set_data(G_OBJECT(view), kLookKey, GINT_TO_POINTER(static_cast<int>(look) + 1));
    static const bool installed = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kPopupStyle, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr,
                                   nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace veska::webkitgtk
