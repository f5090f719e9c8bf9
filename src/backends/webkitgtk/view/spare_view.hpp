#pragma once
// A tab view made ahead of time. Starting a tab's sandboxed web process takes about a quarter
// of a second; a new tab that takes the spare finds its process running and only loads its
// page. The next spare is made once a page has finished loading and the main loop is idle, so
// that making it never competes with a load the user waits for. It costs one idle web process
// (about 25 MiB without compositing).

#include <gtk/gtk.h>

#include <functional>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {

class SpareView {
  public:
    using Maker = std::function<GObjectPtr<GtkWidget>()>;
    explicit SpareView(Maker make) : make_(std::move(make)) {}
    SpareView(const SpareView&) = delete;
    SpareView& operator=(const SpareView&) = delete;

    // The prepared view, or none; the caller owns it from now on.
    GObjectPtr<GtkWidget> take();
    // Makes a spare when the main loop is next idle, unless one is ready or on its way.
    void prepare_when_idle();

  private:
    static gboolean on_idle(gpointer self);

    Maker make_;
    GObjectPtr<GtkWidget> view_;  // never laid into a window while it is the spare
    SourceId idle_;
};

}  // namespace veska::webkitgtk
