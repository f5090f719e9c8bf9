#pragma once
// How the chrome view paints, decided in this one place. The chrome starts painted in software,
// which shows the start page soonest and saves its web process the compositing memory. GTK 3
// mixes a software-painted view badly with a composited one above it (repaints below a tab come
// out on top of the site), so the chrome is composited from the moment another view is first
// shown over it, for the rest of the run. Where no GPU renders (rendering_mode.hpp) every view
// paints in software, and so does the chrome, all the run.

#include <webkit2/webkit2.h>

namespace veska::webkitgtk {

// One per run, owned by the view factory and told by every view.
class ChromePainting {
  public:
    // A chrome view was made: it paints in software until another view is shown.
    void chrome_made(WebKitWebView* chrome);
    // A view is shown; any view but the chrome switches the chrome to compositing.
    void view_shown(WebKitWebView* view);
    // A view is going away.
    void view_gone(WebKitWebView* view);

  private:
    WebKitWebView* software_chrome_ = nullptr;  // the chrome while it paints in software
};

}  // namespace veska::webkitgtk
