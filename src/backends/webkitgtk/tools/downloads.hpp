#pragma once
// Downloads: saved under a new name in the Downloads folder (an existing file is never
// overwritten), and listed for this run in a small window of our own, where a running one can be
// cancelled. A tab view decides first about the downloads its pages start (see guard). A download
// that does not complete leaves no file behind: cancelled, failed, or lost with WebKit's network
// process, which ends without a word to its downloads.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {

class Downloads {
  public:
    // What a view says about a download one of its pages started.
    enum class Admission { Start, Hold, Refuse };
    using Gate = std::function<Admission()>;

    Downloads();
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Takes the downloads that start in context.
    void watch(WebKitWebContext* context);
    // The downloads of view's pages are put to gate before they start, until unguard, which
    // refuses those still held. Downloads of other views and of no view start at once.
    void guard(WebKitWebView* view, Gate gate);
    void unguard(WebKitWebView* view);
    // Starts, or refuses, the downloads held for view.
    void release(WebKitWebView* view, bool start);
    // Shows (or raises) the list of this run's downloads.
    void show_list(GtkWindow* parent);

    struct Entry;

  private:
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    void add(WebKitDownload* download);
    void add_row(Entry& entry);
    Admission admit(WebKitDownload* download);

    std::vector<SignalConnection> contexts_;
    std::vector<std::pair<WebKitWebView*, Gate>> gates_;
    std::vector<std::unique_ptr<Entry>> entries_;
    GtkWidget* window_ = nullptr;  // the list, while it exists
    GtkWidget* list_ = nullptr;
};

}  // namespace veska::webkitgtk
