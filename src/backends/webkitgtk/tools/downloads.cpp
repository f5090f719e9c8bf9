#include "backends/webkitgtk/tools/downloads.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <optional>

#include "backends/webkitgtk/app/desktop.hpp"
#include "webview/pages/download_names.hpp"

namespace veska::webkitgtk {
namespace {

// Texts of the list window.
constexpr const char* kTitle = "Downloads";
constexpr const char* kOpen = "Öffnen";
constexpr const char* kCancel = "Abbrechen";
constexpr const char* kRunning = "Wird geladen";
constexpr const char* kDone = "Fertig";
constexpr const char* kFailed = "Fehlgeschlagen";
constexpr const char* kCancelled = "Abgebrochen";
constexpr const char* kEmpty = "Noch keine Downloads";

// WebKit writes a download into its destination with this suffix and leaves the destination
// itself empty until the download is complete.
constexpr const char* kPartialSuffix = ".wkdownload";

void on_engine_let_go(gpointer data, GObject*, gboolean last);

}  // namespace

// One download of this run. The entry keeps its WebKitDownload by a toggle reference: WebKit
// holds the download until it has reported its end, so the moment only the entry holds it, the
// download can report nothing more (its network process died).
struct Downloads::Entry {
    explicit Entry(WebKitDownload* object) : download(object) {
        g_object_add_toggle_ref(G_OBJECT(download), on_engine_let_go, this);
    }
    ~Entry() {
        g_signal_handlers_disconnect_by_data(download, this);
        g_object_remove_toggle_ref(G_OBJECT(download), on_engine_let_go, this);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    enum class State { Held, Running, Done, Failed, Cancelled };

    WebKitDownload* download;
    WebKitWebView* held_for = nullptr;     // while held: the view whose answer it waits for
    std::optional<std::string> suggested;  // a held download's name, once WebKit asked for a path
    std::string path;                      // chosen destination
    bool created = false;                  // WebKit made the file at path (and the partial file)
    bool cancelling = false;               // the user cancelled it; WebKit has not confirmed yet
    bool engine_gone = false;              // WebKit no longer holds the download
    bool started = false;                  // it ran (and is listed)
    State state = State::Running;
    double progress = 0.0;
    GtkWidget* name = nullptr;  // row widgets while the list exists
    GtkWidget* bar = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* open = nullptr;
    GtkWidget* cancel = nullptr;
};

namespace {

// What WebKit made for a download that did not complete: the partial file and the empty file
// at the destination. Files that were there before are never touched (see choose_destination).
void remove_partial_files(Downloads::Entry& entry) {
    if (!entry.created)
        return;
    entry.created = false;
    g_remove((entry.path + kPartialSuffix).c_str());
    GStatBuf stat;
    if (g_lstat(entry.path.c_str(), &stat) == 0 && S_ISREG(stat.st_mode) && stat.st_size == 0)
        g_remove(entry.path.c_str());
}

}  // namespace

Downloads::Downloads() = default;

Downloads::~Downloads() {
    if (window_)
        gtk_widget_destroy(window_);
    // A download still running at exit is cancelled, and what it wrote goes with it. A held one
    // is cancelled in any case: that answers WebKit's question for its path.
    for (auto& entry : entries_) {
        g_signal_handlers_disconnect_by_data(entry->download, entry.get());
        const bool running = entry->state == Entry::State::Running;
        if (entry->state == Entry::State::Held || (running && !entry->engine_gone))
            webkit_download_cancel(entry->download);
        if (running)
            remove_partial_files(*entry);
    }
    entries_.clear();
}

void Downloads::watch(WebKitWebContext* context) {
    contexts_.emplace_back(context, "download-started", G_CALLBACK(on_started), this);
}

void Downloads::guard(WebKitWebView* view, Gate gate) {
    gates_.emplace_back(view, std::move(gate));
}

void Downloads::unguard(WebKitWebView* view) {
    std::erase_if(gates_, [view](const auto& gate) { return gate.first == view; });
    release(view, false);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    static_cast<Downloads*>(self)->add(download);
}

Downloads::Admission Downloads::admit(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    const auto gate = std::find_if(gates_.begin(), gates_.end(),
                                   [view](const auto& entry) { return entry.first == view; });
    if (!view || gate == gates_.end())
        return Admission::Start;
    return gate->second();
}

namespace {

void update_row(Downloads::Entry& entry);

// A path beside the files in the Downloads folder, neither of whose two files exists yet.
void choose_destination(Downloads::Entry& entry, const char* suggested) {
    const auto folder = downloads_folder();
    g_mkdir_with_parents(folder.c_str(), 0755);
    entry.path = webview::unique_path(folder, webview::safe_file_name(suggested ? suggested : ""),
                                      kPartialSuffix);
    webkit_download_set_destination(entry.download, entry.path.c_str());
    update_row(entry);
}

gboolean on_decide_destination(WebKitDownload*, const char* suggested, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    if (entry.state == Downloads::Entry::State::Held) {
        // Decided once the user has answered; WebKit waits for it.
        entry.suggested = suggested ? suggested : "";
        return TRUE;
    }
    choose_destination(entry, suggested);
    return TRUE;
}

void on_created_destination(WebKitDownload*, const char*, gpointer data) {
    static_cast<Downloads::Entry*>(data)->created = true;
}

void on_progress(WebKitDownload* download, GParamSpec*, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    entry.progress = webkit_download_get_estimated_progress(download);
    update_row(entry);
}

void on_finished(WebKitDownload*, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    // "failed" comes first for a download that failed; one that completed before a cancel
    // reached it is complete all the same.
    if (entry.state == Downloads::Entry::State::Running) {
        entry.state = Downloads::Entry::State::Done;
        entry.cancelling = false;
        entry.progress = 1.0;
    }
    update_row(entry);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    const bool cancelled =
        entry.cancelling ||
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    entry.state = cancelled ? Downloads::Entry::State::Cancelled : Downloads::Entry::State::Failed;
    remove_partial_files(entry);
    update_row(entry);
}

void on_engine_let_go(gpointer data, GObject*, gboolean last) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    if (!last || entry.engine_gone)
        return;
    entry.engine_gone = true;
    // A held one stays held: the user's answer ends it (Downloads::release).
    if (entry.state != Downloads::Entry::State::Running)
        return;
    entry.state =
        entry.cancelling ? Downloads::Entry::State::Cancelled : Downloads::Entry::State::Failed;
    remove_partial_files(entry);
    update_row(entry);
}

}  // namespace

void Downloads::add(WebKitDownload* download) {
    const auto admission = admit(download);
    if (admission == Admission::Refuse) {
        // Cancelled before WebKit asks for a path: no file is made.
        webkit_download_cancel(download);
        return;
    }
    auto entry = std::make_unique<Entry>(download);
    // The network process refuses to replace a file that appears meanwhile.
    webkit_download_set_allow_overwrite(download, FALSE);
    auto* data = entry.get();
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), data);
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(on_progress), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    if (admission == Admission::Hold) {
        entry->state = Entry::State::Held;
        entry->held_for = webkit_download_get_web_view(download);
    } else {
        entry->started = true;
    }
    entries_.push_back(std::move(entry));
    if (list_ && admission == Admission::Start)
        add_row(*entries_.back());
}

void Downloads::release(WebKitWebView* view, bool start) {
    std::vector<std::unique_ptr<Entry>> refused;
    for (auto& entry : entries_) {
        if (entry->state != Entry::State::Held || entry->held_for != view)
            continue;
        entry->held_for = nullptr;
        if (!start) {
            // Cancelled while WebKit waits for a path: no file is made.
            webkit_download_cancel(entry->download);
            refused.push_back(std::move(entry));
            continue;
        }
        entry->started = true;
        entry->state = Entry::State::Running;
        if (entry->engine_gone) {
            // Its network process died while it waited: it can never run.
            webkit_download_cancel(entry->download);
            entry->state = Entry::State::Failed;
        } else if (entry->suggested) {
            choose_destination(*entry, entry->suggested->c_str());
        }
        if (list_)
            add_row(*entry);
    }
    std::erase(entries_, nullptr);
}

namespace {

std::string display_name(const Downloads::Entry& entry) {
    if (!entry.path.empty()) {
        g_autofree char* base = g_path_get_basename(entry.path.c_str());
        return base;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(entry.download));
    return uri ? uri : "";
}

const char* state_text(const Downloads::Entry& entry) {
    switch (entry.state) {
        case Downloads::Entry::State::Done:
            return kDone;
        case Downloads::Entry::State::Failed:
            return kFailed;
        case Downloads::Entry::State::Cancelled:
            return kCancelled;
        default:
            return entry.cancelling ? kCancelled : kRunning;
    }
}

void update_row(Downloads::Entry& entry) {
    if (!entry.name)
        return;
    gtk_label_set_text(GTK_LABEL(entry.name), display_name(entry).c_str());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(entry.bar), entry.progress);
    gtk_label_set_text(GTK_LABEL(entry.status), state_text(entry));
    gtk_widget_set_sensitive(entry.open, entry.state == Downloads::Entry::State::Done);
    gtk_widget_set_visible(entry.cancel,
                           entry.state == Downloads::Entry::State::Running && !entry.cancelling);
}

void open_file(GtkButton*, gpointer data) {
    const auto& entry = *static_cast<Downloads::Entry*>(data);
    if (entry.state != Downloads::Entry::State::Done || entry.path.empty())
        return;
    g_autofree char* uri = g_filename_to_uri(entry.path.c_str(), nullptr, nullptr);
    if (uri)
        g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

void cancel_download(GtkButton*, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    if (entry.state != Downloads::Entry::State::Running || entry.cancelling)
        return;
    // Shown at once; the files go when WebKit reports the end (on_failed).
    entry.cancelling = true;
    webkit_download_cancel(entry.download);
    update_row(entry);
}

}  // namespace

void Downloads::add_row(Entry& entry) {
    auto* row = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(row), 12);
    gtk_grid_set_row_spacing(GTK_GRID(row), 4);
    g_object_set(row, "margin", 8, nullptr);
    entry.name = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(entry.name), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(entry.name), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_hexpand(entry.name, TRUE);
    entry.bar = gtk_progress_bar_new();
    entry.status = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(entry.status), 0.0f);
    entry.open = gtk_button_new_with_label(kOpen);
    gtk_widget_set_valign(entry.open, GTK_ALIGN_CENTER);
    g_signal_connect(entry.open, "clicked", G_CALLBACK(open_file), &entry);
    entry.cancel = gtk_button_new_with_label(kCancel);
    gtk_widget_set_valign(entry.cancel, GTK_ALIGN_CENTER);
    gtk_widget_set_no_show_all(entry.cancel, TRUE);  // update_row shows it while it runs
    g_signal_connect(entry.cancel, "clicked", G_CALLBACK(cancel_download), &entry);
    gtk_grid_attach(GTK_GRID(row), entry.name, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(row), entry.bar, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(row), entry.status, 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(row), entry.cancel, 1, 0, 1, 3);
    gtk_grid_attach(GTK_GRID(row), entry.open, 2, 0, 1, 3);
    gtk_list_box_insert(GTK_LIST_BOX(list_), row, -1);
    gtk_widget_show_all(row);
    update_row(entry);
}

void Downloads::show_list(GtkWindow* parent) {
    if (window_) {
        gtk_window_present(GTK_WINDOW(window_));
        return;
    }
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), kTitle);
    gtk_window_set_default_size(GTK_WINDOW(window_), 460, 320);
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
    auto* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    list_ = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_NONE);
    // show_all below does not reach the list's placeholder: it is shown here.
    auto* empty = gtk_label_new(kEmpty);
    gtk_widget_show(empty);
    gtk_list_box_set_placeholder(GTK_LIST_BOX(list_), empty);
    gtk_container_add(GTK_CONTAINER(scroller), list_);
    gtk_container_add(GTK_CONTAINER(window_), scroller);
    // Held downloads are listed once they start.
    for (auto& entry : entries_) {
        if (entry->started)
            add_row(*entry);
    }
    // Closing the list forgets its widgets; the downloads go on and stay listed.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto& downloads = *static_cast<Downloads*>(self);
                         downloads.window_ = nullptr;
                         downloads.list_ = nullptr;
                         for (auto& entry : downloads.entries_) {
                             entry->name = entry->bar = entry->status = entry->open =
                                 entry->cancel = nullptr;
                         }
                     }),
                     this);
    gtk_widget_show_all(window_);
}

}  // namespace veska::webkitgtk
