#pragma once
// The notice over a page that entered fullscreen (webview/behaviour/fullscreen_notice.hpp): one
// line at the top of the window in the chrome's dark look, above every view, for a few seconds.
// It takes neither the focus nor clicks, which reach the page below.

#include <gtk/gtk.h>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {

class MainWindow;

class FullscreenNotice {
  public:
    explicit FullscreenNotice(MainWindow& window);
    ~FullscreenNotice();
    FullscreenNotice(const FullscreenNotice&) = delete;
    FullscreenNotice& operator=(const FullscreenNotice&) = delete;

    // Shows the notice afresh, above everything; it hides itself after its time.
    void show();
    void hide();
    bool shown() const;

  private:
    static gboolean on_expired(gpointer self);

    MainWindow& window_;
    GObjectPtr<GtkWidget> notice_;
    SourceId expiry_;
};

}  // namespace veska::webkitgtk
