#include "backends/webkitgtk/view/spare_view.hpp"

#include <webkit2/webkit2.h>

namespace veska::webkitgtk {

GObjectPtr<GtkWidget> SpareView::take() {
    return std::move(view_);
}

void SpareView::prepare_when_idle() {
    if (view_ || idle_.active())
        return;
    idle_.set(g_idle_add_full(G_PRIORITY_LOW, on_idle, this, nullptr));
}

gboolean SpareView::on_idle(gpointer self) {
    auto& spare = *static_cast<SpareView*>(self);
    spare.idle_.forget();
    spare.view_ = spare.make_();
    // A view starts its web process with its first load. Reloading a view that has shown
    // nothing starts the process and loads nothing, so no entry goes into its history.
    if (spare.view_)
        webkit_web_view_reload(WEBKIT_WEB_VIEW(spare.view_.get()));
    return G_SOURCE_REMOVE;
}

}  // namespace veska::webkitgtk
