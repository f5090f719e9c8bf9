#pragma once
// How the chrome view paints, decided in this one place, and how a view whose page enters
// fullscreen paints. The chrome starts painted in software, which shows the start page soonest
// and saves its web process the compositing memory. GTK 3 mixes a software-painted view badly
// with a composited one above it (repaints below a tab come out on top of the site), so the
// chrome is composited from the moment a composited view is first shown over it, for the rest
// of the run. Where a GPU renders that is any other view. Where no GPU renders
// (rendering_mode.hpp) every view paints in software, but for a view whose page went
// fullscreen: WebKit paints a video that is itself the fullscreen element only in a compositing
// layer (without one its picture stays black under the controls), so such a view is composited
// from then on, and the chrome with it. Neither goes back: a view that leaves compositing while
// a video plays loses its web process (WebKit 2.50).

#include <webkit2/webkit2.h>

namespace veska::webkitgtk {

// One per run, owned by the view factory and told by every view.
class ChromePainting {
  public:
    // A chrome view was made: it paints in software until a composited view is shown.
    void chrome_made(WebKitWebView* chrome);
    // A view is shown; where a GPU renders, any view but the chrome composites the chrome.
    void view_shown(WebKitWebView* view);
    // A shown view's page is entering fullscreen: where no GPU renders, the view and the chrome
    // are composited from now on. Elsewhere the view keeps WebKit's default.
    void fullscreen_entered(WebKitWebView* view);
    // A view is going away.
    void view_gone(WebKitWebView* view);

  private:
    void composite_chrome_below(WebKitWebView* view);

    WebKitWebView* software_chrome_ = nullptr;  // the chrome while it paints in software
};

}  // namespace veska::webkitgtk
