#pragma once
// Downloads: accepted without asking, saved under a new name in the Downloads folder (an
// existing file is never overwritten), and listed for this run in a small window of our own.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"

namespace veska::gtk {

// A file name from a server's suggestion that stays inside the folder: no separators, no
// leading dots, no control characters, at most 200 bytes; "download" when nothing is left.
std::string safe_file_name(std::string_view suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext" … that does not exist in folder.
std::string unique_path(const std::string& folder, const std::string& name);

class Downloads {
  public:
    Downloads();
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Accepts every download that starts in context.
    void watch(WebKitWebContext* context);
    // Shows (or raises) the list of this run's downloads.
    void show_list(GtkWindow* parent);

    struct Entry;

  private:
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    void add(WebKitDownload* download);
    void add_row(Entry& entry);

    std::vector<SignalConnection> contexts_;
    std::vector<std::unique_ptr<Entry>> entries_;
    GtkWidget* window_ = nullptr;  // the list, while it exists
    GtkWidget* list_ = nullptr;
};

}  // namespace veska::gtk
