#pragma once
// One running program per data folder, as desktop browsers are. The first start on a folder owns
// a GtkApplication on the session bus whose id is host::application_id of the folder; a later
// start on the same folder hands it its command line (the addresses of `veska URL…`), which
// presents its window and opens them, and ends before it creates a window or touches a file.
// Without a session bus every start runs on its own.
//
// The host's own GLib main loop stays the program's loop: the application's D-Bus service is
// dispatched on the default main context, which that loop runs, so "activate" reaches the first
// program while it waits for events, and the exit statuses stay the host's.

#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {

class GtkEventLoop;

class SingleInstance {
  public:
    // argv: this start's command line, handed over when another program runs on the folder.
    SingleInstance(const std::filesystem::path& data_folder, GtkEventLoop& loop, int argc,
                   char** argv);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another program runs on the folder: it has been asked to present its window,
    // and this one is to end with status 0.
    bool handed_over() const { return handed_over_; }

  private:
    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);

    GtkEventLoop& loop_;
    GObjectPtr<GtkApplication> application_;
    SignalConnection command_line_;
    bool handed_over_ = false;
};

}  // namespace veska::webkitgtk
