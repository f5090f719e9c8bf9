#pragma once
// The cover over a view whose web process died (webview::WebView::cover): the window's dark
// colour with one line of text, laid directly above its view, so that what lies above that view
// (a tab over the chrome's side panel) stays on top. While a cover exists, its window reports
// the user's key and mouse-button presses to the host.

#include <gtk/gtk.h>

#include <string_view>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

class MainWindow;

class ViewCover {
  public:
    ViewCover(MainWindow& window, GtkWidget* view, const webview::Rect& bounds,
              std::string_view text);
    ~ViewCover();
    ViewCover(const ViewCover&) = delete;
    ViewCover& operator=(const ViewCover&) = delete;

    void set_text(std::string_view text);
    // Follows the view: its bounds, whether it is shown.
    void place(const webview::Rect& bounds);
    void set_shown(bool shown);

  private:
    MainWindow& window_;
    GObjectPtr<GtkWidget> cover_;
    GtkWidget* label_ = nullptr;  // a child of cover_
};

}  // namespace veska::webkitgtk
