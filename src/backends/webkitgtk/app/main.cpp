// The veska program: GTK, the WebKitGTK views and the portable host's start-up and loop, one
// program per data folder. No command-line argument is read.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "backends/webkitgtk/app/desktop.hpp"
#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/app/single_instance.hpp"
#include "backends/webkitgtk/rendering/rendering_mode.hpp"
#include "backends/webkitgtk/view/view_factory.hpp"
#include "host/startup.hpp"

int main() {
    veska::webkitgtk::prepare_rendering();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "veska: cannot open the display\n");
        return veska::host::kExitStartupFailed;
    }
    // The data folder lies under LOCALAPPDATA when it is set, else in the XDG data home.
    const char* local = std::getenv("LOCALAPPDATA");
    std::optional<std::string> local_app_data = local ? local : g_get_user_data_dir();

    veska::webkitgtk::GtkEventLoop loop;
    // A second start on the same data folder brings the running window to the front and ends.
    veska::webkitgtk::SingleInstance instance(veska::host::data_folder(*local_app_data), loop);
    if (instance.handed_over())
        return 0;
    veska::webkitgtk::GtkWebViewFactory views;
    veska::webkitgtk::GtkDesktop desktop(loop);
    return veska::host::run(loop, views, desktop, std::move(local_app_data));
}
