/*
 * Builds and drives a GTK box with one centred label that hides a view. The constructor lays it
 * above that view and turns on the window's input reports; the destructor undoes both. In between,
 * the owning view forwards its bounds and visibility.
 */
#include "backends/webkitgtk/view/view_cover.hpp"

#include <string>

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/screen_style.hpp"

namespace veska::webkitgtk {
namespace {

// The window's own colour, where no view paints, and the chrome's small texts.
constexpr const char* kStyle = R"(
#veska-cover { background-color: #1F1F22; }
#veska-cover label { color: #bcb8ce; font: 13px "Segoe UI", sans-serif; margin: 0 16px; }
)";

}  // namespace

ViewCover::ViewCover(MainWindow& window, GtkWidget* view, const webview::Rect& bounds,
                     std::string_view text)
    : window_(window) {
    cover_ = sink_ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    GtkWidget* box = cover_.get();
    gtk_widget_set_name(box, "veska-cover");
    add_screen_style(box, kStyle);
    label_ = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_justify(GTK_LABEL(label_), GTK_JUSTIFY_CENTER);
    gtk_box_set_center_widget(GTK_BOX(box), label_);
    set_text(text);
    // Shows the label along with the box, so set_shown need only switch the box.
    gtk_widget_show_all(box);
    window_.add_view_above(box, view, bounds);
    window_.report_input(true);
}

ViewCover::~ViewCover() {
    // Pairs with report_input(true) in the constructor.
    window_.report_input(false);
    // cover_ still holds its reference here, so the widget outlives its removal from the window.
    window_.remove_view(cover_.get());
}

void ViewCover::set_text(std::string_view text) {
    // A string_view need not end in a null byte, which GTK expects.
    const std::string line(text);
    gtk_label_set_text(GTK_LABEL(label_), line.c_str());
}

void ViewCover::place(const webview::Rect& bounds) {
    window_.set_view_bounds(cover_.get(), bounds);
}

void ViewCover::set_shown(bool shown) {
    gtk_widget_set_visible(cover_.get(), shown);
}

}  // namespace veska::webkitgtk
