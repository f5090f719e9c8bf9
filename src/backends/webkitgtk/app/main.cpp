// The veska program: GTK, the WebKitGTK views and the portable host's start-up and loop, one
// program per data folder. `veska URL…` opens each web address in a tab, in this start or in
// the program already running on the folder; other arguments are ignored.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/webkitgtk/app/desktop.hpp"
#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/app/single_instance.hpp"
#include "backends/webkitgtk/view/view_factory.hpp"
#include "host/startup.hpp"

int main(int argc, char** argv) {
    // GTK's own options (--display …) are taken out of argv; the rest are addresses.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "veska: cannot open the display\n");
        return veska::host::kExitStartupFailed;
    }
    // The data folder lies under LOCALAPPDATA when it is set, else in the XDG data home.
    const char* local = std::getenv("LOCALAPPDATA");
    std::optional<std::string> local_app_data = local ? local : g_get_user_data_dir();

    veska::webkitgtk::GtkEventLoop loop;
    // A second start on the same data folder brings the running window to the front and ends.
    veska::webkitgtk::SingleInstance instance(veska::host::data_folder(*local_app_data), loop, argc,
                                              argv);
    if (instance.handed_over())
        return 0;
    veska::webkitgtk::GtkWebViewFactory views;
    veska::webkitgtk::GtkDesktop desktop(loop);
    const std::vector<std::string> addresses(argv + std::min(argc, 1), argv + argc);
    return veska::host::run(loop, views, desktop, std::move(local_app_data), {}, addresses);
}
