#pragma once
// Downloads: saved under a new name in the Downloads folder (an existing file is never
// overwritten), or where the user says for a context menu's save item, and listed for this run
// in a card of our own in the chrome's dark look, laid over the window under the toolbar's
// downloads button, where a running one can be cancelled. A tab view decides first about the
// downloads its pages start (see guard). A download that does not complete leaves no file
// behind: cancelled, failed, or lost with WebKit's network process, which ends without a word
// to its downloads. A watcher hears of each one's start, progress and end.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

class MainWindow;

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
    // The user chose a context menu's save item for uri in view: the download of uri that view
    // starts next asks where to save it.
    void save_as_next(WebKitWebView* view, std::string uri);
    // Shows the list of this run's downloads under anchor (the window's logical pixels), inside
    // the window, with the keyboard focus. Escape, or the focus going elsewhere, closes it.
    void show_list(MainWindow& window, const webview::Rect& anchor);
    void close_list();
    void set_watcher(std::function<void(const webview::DownloadReport&)> watcher) {
        watcher_ = std::move(watcher);
    }

    struct Entry;

  private:
    static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
    void add(WebKitDownload* download);
    void add_row(Entry& entry);
    void place_list();
    Admission admit(WebKitDownload* download);
    bool take_save_as(WebKitDownload* download);
    void answer_save(Entry& entry, std::optional<std::string> path);

    struct SaveAs {
        WebKitWebView* view;  // compared, never used
        std::string uri;
        gint64 until;  // monotonic microseconds
    };

    std::vector<SignalConnection> contexts_;
    std::vector<std::pair<WebKitWebView*, Gate>> gates_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<SaveAs> save_as_;
    std::function<void(const webview::DownloadReport&)> watcher_;
    std::uint32_t numbers_ = 0;
    // The list while it is open: a card over the window.
    MainWindow* window_ = nullptr;
    GObjectPtr<GtkWidget> card_;
    GtkWidget* list_ = nullptr;
    GtkWidget* scroller_ = nullptr;
    GtkWidget* focus_before_ = nullptr;  // where the keys were before it opened, weak
    webview::Rect anchor_;
    std::pair<int, int> opened_size_{-1, -1};  // the window's, when the list opened
    std::vector<SignalConnection> list_signals_;
    SourceId closing_;
};

}  // namespace veska::webkitgtk
