/*
 * Shows one line of text over the window for a limited time. The widget is built once and stays
 * hidden; show() brings it up and starts a timer, and on_expired() or an earlier hide() takes it
 * down again.
 */
#include "backends/webkitgtk/tools/fullscreen_notice.hpp"

#include <string>

#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/screen_style.hpp"
#include "webview/behaviour/fullscreen_notice.hpp"

namespace veska::webkitgtk {
namespace {

// Above the page's own top edge, low enough to read, short of the chrome's bar height; in the
// colours of the chrome's toolbar and of the find bar.
constexpr int kTop = 12;
constexpr const char* kStyle = R"(
#veska-fullscreen-notice {
  background-color: #282832;
  border-radius: 11px;
  padding: 9px 18px;
}
#veska-fullscreen-notice label {
  color: #f5f2ff;
  font: 13px "Segoe UI", sans-serif;
}
)";

}  // namespace

FullscreenNotice::FullscreenNotice(MainWindow& window) : window_(window) {
    notice_ = sink_ref(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    GtkWidget* box = notice_.get();
    gtk_widget_set_name(box, "veska-fullscreen-notice");
    add_screen_style(box, kStyle);
    const std::string text(webview::kFullscreenNotice);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_widget_set_can_focus(box, FALSE);
    gtk_widget_show_all(box);
    gtk_widget_set_no_show_all(box, TRUE);
    gtk_widget_hide(box);
    window_.add_floating(box, kTop);
}

FullscreenNotice::~FullscreenNotice() {
    // The timer holds a bare pointer to this object, so it must not outlast it.
    expiry_.reset();
    window_.remove_view(notice_.get());
}

void FullscreenNotice::show() {
    // Raised each time, as another view may have come to lie above it since the last showing.
    window_.raise_view(notice_.get());
    gtk_widget_show(notice_.get());
    expiry_.set(g_timeout_add(webview::kFullscreenNoticeMs, &FullscreenNotice::on_expired, this));
}

void FullscreenNotice::hide() {
    expiry_.reset();
    gtk_widget_hide(notice_.get());
}

bool FullscreenNotice::shown() const {
    return gtk_widget_get_visible(notice_.get());
}

gboolean FullscreenNotice::on_expired(gpointer self) {
    auto& notice = *static_cast<FullscreenNotice*>(self);
    // Returning G_SOURCE_REMOVE ends the timer, so its id is forgotten first; otherwise the reset
    // in hide() would remove the source from inside its own callback.
    notice.expiry_.forget();
    notice.hide();
    return G_SOURCE_REMOVE;
}

}  // namespace veska::webkitgtk
