#pragma once
// Downloads: accepted without asking, saved under a new name in the Downloads folder (an
// existing file is never overwritten), and listed for this run in a small window of our own.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {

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

}  // namespace veska::webkitgtk
