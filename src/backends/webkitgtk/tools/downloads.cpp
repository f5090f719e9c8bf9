#include "backends/webkitgtk/tools/downloads.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <optional>

#include "backends/webkitgtk/app/desktop.hpp"
#include "backends/webkitgtk/app/main_window.hpp"
#include "backends/webkitgtk/tools/save_dialog.hpp"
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

// The card: this wide at most, this far from the window's edges and below the button.
constexpr int kCardWidth = 420;
constexpr int kCardMargin = 8;
constexpr int kCardGap = 4;
constexpr int kCardMaxHeight = 460;
// How long after the save item was chosen its download counts as the one asked for.
constexpr gint64 kSaveAsMicroseconds = 30 * G_USEC_PER_SEC;

// The chrome's palette, as its side panel has it: background #20202c, texts #f5f2ff, small
// texts #bcb8ce, row buttons #ffffff0b, switches' accent #cdb1ff.
constexpr const char* kStyle = R"(
#veska-downloads {
  background-color: #20202c;
  color: #f5f2ff;
  border: 1px solid rgba(255, 255, 255, 0.08);
  border-radius: 12px;
  box-shadow: 0 8px 24px rgba(0, 0, 0, 0.45);
  font: 13px "Segoe UI", sans-serif;
}
#veska-downloads label { color: #f5f2ff; }
#veska-downloads .veska-title { font-weight: 600; font-size: 14px; padding: 12px 14px 4px 14px; }
#veska-downloads .veska-state { color: #bcb8ce; font-size: 12px; }
#veska-downloads list, #veska-downloads row, #veska-downloads scrolledwindow,
#veska-downloads viewport { background: transparent; border: 0; }
#veska-downloads row:hover { background-color: rgba(255, 255, 255, 0.04); }
#veska-downloads button {
  background: rgba(255, 255, 255, 0.043);
  border: 1px solid transparent;
  box-shadow: none;
  color: #f5f2ff;
  border-radius: 10px;
  min-height: 28px;
  padding: 0 12px;
}
#veska-downloads button:hover { background-color: rgba(255, 255, 255, 0.125); }
#veska-downloads button:focus { outline: 1px solid #cab6ff; }
#veska-downloads button:disabled, #veska-downloads button:disabled label { color: #8d8a9c; }
#veska-downloads progressbar trough {
  background-color: #15151e; border: 0; border-radius: 3px; min-height: 4px;
}
#veska-downloads progressbar progress {
  background-color: #cdb1ff; border: 0; border-radius: 3px; min-height: 4px;
}
)";

void add_style_once(GtkWidget* widget) {
    static bool added = false;
    if (added)
        return;
    added = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget),
                                              GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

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
    std::uint32_t number = 0;  // the run's number for it, for the watcher
    const std::function<void(const webview::DownloadReport&)>* watcher = nullptr;
    std::optional<webview::DownloadReport> told;  // what the watcher heard last
    bool save_as = false;  // asks where to save; held until the user has answered
    std::unique_ptr<SaveDialog> dialog;
    // Opens the save dialog once WebKit asks for the path, with its suggested name.
    std::function<void(Entry&, const std::string& suggested)> on_ask;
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
    close_list();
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
void tell(Downloads::Entry& entry);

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
    if (entry.save_as && entry.on_ask) {
        entry.on_ask(entry, suggested ? suggested : "");
        return TRUE;
    }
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

void Downloads::save_as_next(WebKitWebView* view, std::string uri) {
    const gint64 now = g_get_monotonic_time();
    std::erase_if(save_as_, [now](const SaveAs& item) { return item.until < now; });
    save_as_.push_back({view, std::move(uri), now + kSaveAsMicroseconds});
}

// Whether the download is the one a context menu's save item asked for.
bool Downloads::take_save_as(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const gint64 now = g_get_monotonic_time();
    const auto found = std::find_if(save_as_.begin(), save_as_.end(), [&](const SaveAs& item) {
        return item.view == view && uri && item.uri == uri && item.until >= now;
    });
    if (found == save_as_.end())
        return false;
    save_as_.erase(found);
    return true;
}

void Downloads::add(WebKitDownload* download) {
    // What the user asked to save with the context menu is saved, wherever the page is in its
    // count of downloads.
    const bool save_as = take_save_as(download);
    const auto admission = save_as ? Admission::Start : admit(download);
    if (admission == Admission::Refuse) {
        // Cancelled before WebKit asks for a path: no file is made.
        webkit_download_cancel(download);
        return;
    }
    auto entry = std::make_unique<Entry>(download);
    entry->number = ++numbers_;
    entry->watcher = &watcher_;
    // The network process refuses to replace a file that appears meanwhile.
    webkit_download_set_allow_overwrite(download, FALSE);
    auto* data = entry.get();
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), data);
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(on_progress), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    if (save_as) {
        // Held, for no view's question, until the user has chosen where it goes.
        entry->save_as = true;
        entry->state = Entry::State::Held;
        entry->on_ask = [this](Entry& asking, const std::string& suggested) {
            // Over the window of the tab that asked.
            GtkWindow* parent = nullptr;
            if (auto* view = webkit_download_get_web_view(asking.download)) {
                GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
                if (GTK_IS_WINDOW(top))
                    parent = GTK_WINDOW(top);
            }
            const auto folder = downloads_folder();
            g_mkdir_with_parents(folder.c_str(), 0755);
            // A name that is free there, so that Enter alone replaces nothing.
            const auto free_path =
                webview::unique_path(folder, webview::safe_file_name(suggested), kPartialSuffix);
            g_autofree char* name = g_path_get_basename(free_path.c_str());
            asking.dialog = std::make_unique<SaveDialog>(
                parent, folder, name, [this, &asking](std::optional<std::string> path) {
                    answer_save(asking, std::move(path));
                });
        };
    } else if (admission == Admission::Hold) {
        entry->state = Entry::State::Held;
        entry->held_for = webkit_download_get_web_view(download);
    } else {
        entry->started = true;
    }
    entries_.push_back(std::move(entry));
    if (admission == Admission::Start && !save_as) {
        tell(*entries_.back());
        if (list_)
            add_row(*entries_.back());
    }
}

// The save dialog's answer: the download starts there, or is cancelled without a trace.
void Downloads::answer_save(Entry& entry, std::optional<std::string> path) {
    if (entry.state != Entry::State::Held)
        return;
    entry.save_as = false;
    if (!path || entry.engine_gone) {
        webkit_download_cancel(entry.download);
        // The dialog is the one answering: it goes once it has returned.
        auto* gone = &entry;
        g_idle_add(
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<std::pair<Downloads*, Entry*>*>(data);
                std::erase_if(self->first->entries_, [entry = self->second](const auto& kept) {
                    return kept.get() == entry;
                });
                delete self;
                return G_SOURCE_REMOVE;
            },
            new std::pair<Downloads*, Entry*>(this, gone));
        return;
    }
    // Replacing a file is what the user confirmed in the dialog. A partial file of that name
    // could be someone else's download: then a name beside it is taken.
    g_autofree char* folder = g_path_get_dirname(path->c_str());
    g_autofree char* base = g_path_get_basename(path->c_str());
    const bool partial_taken = g_file_test((*path + kPartialSuffix).c_str(), G_FILE_TEST_EXISTS);
    entry.path = partial_taken ? webview::unique_path(folder, base, kPartialSuffix) : *path;
    webkit_download_set_allow_overwrite(
        entry.download, !partial_taken && g_file_test(path->c_str(), G_FILE_TEST_EXISTS));
    webkit_download_set_destination(entry.download, entry.path.c_str());
    entry.started = true;
    entry.state = Entry::State::Running;
    tell(entry);
    if (list_)
        add_row(entry);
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
        tell(*entry);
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

// Tells the watcher what became of a listed download, once per change that it can see.
void tell(Downloads::Entry& entry) {
    if (!entry.started || !entry.watcher || !*entry.watcher)
        return;
    using State = webview::DownloadReport::State;
    webview::DownloadReport report{entry.number, State::Running, entry.progress};
    switch (entry.state) {
        case Downloads::Entry::State::Done:
            report.state = State::Done;
            break;
        case Downloads::Entry::State::Failed:
            report.state = State::Failed;
            break;
        case Downloads::Entry::State::Cancelled:
            report.state = State::Cancelled;
            break;
        default:
            break;
    }
    const auto per_mille = [](double progress) { return static_cast<int>(progress * 1000); };
    if (entry.told && entry.told->state == report.state &&
        per_mille(entry.told->progress) == per_mille(report.progress)) {
        return;
    }
    entry.told = report;
    (*entry.watcher)(report);
}

void update_row(Downloads::Entry& entry) {
    tell(entry);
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
    // Shown at once; the files go when WebKit reports the end (on_failed). The button goes
    // with it: the keys stay in the list.
    if (auto* list = gtk_widget_get_ancestor(entry.cancel, GTK_TYPE_LIST_BOX))
        gtk_widget_grab_focus(list);
    entry.cancelling = true;
    webkit_download_cancel(entry.download);
    update_row(entry);
}

}  // namespace

void Downloads::add_row(Entry& entry) {
    auto* row = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(row), 10);
    gtk_grid_set_row_spacing(GTK_GRID(row), 5);
    g_object_set(row, "margin-start", 14, "margin-end", 10, "margin-top", 8, "margin-bottom", 8,
                 nullptr);
    entry.name = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(entry.name), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(entry.name), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_hexpand(entry.name, TRUE);
    entry.bar = gtk_progress_bar_new();
    gtk_widget_set_valign(entry.bar, GTK_ALIGN_CENTER);
    entry.status = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(entry.status), 0.0f);
    gtk_style_context_add_class(gtk_widget_get_style_context(entry.status), "veska-state");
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
    // The newest on top, where the list opens.
    gtk_list_box_insert(GTK_LIST_BOX(list_), row, 0);
    gtk_widget_show_all(row);
    update_row(entry);
    place_list();
}

void Downloads::show_list(MainWindow& window, const webview::Rect& anchor) {
    anchor_ = anchor;
    if (card_ && window_ == &window) {
        window.raise_view(card_.get());
        place_list();
        gtk_widget_grab_focus(list_);
        return;
    }
    close_list();
    window_ = &window;
    GtkWindow* top = window.gtk_window();
    focus_before_ = gtk_window_get_focus(top);
    if (focus_before_)
        g_object_add_weak_pointer(G_OBJECT(focus_before_),
                                  reinterpret_cast<gpointer*>(&focus_before_));

    card_ = sink_ref(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    GtkWidget* card = card_.get();
    gtk_widget_set_name(card, "veska-downloads");
    add_style_once(card);
    auto* title = gtk_label_new(kTitle);
    gtk_label_set_xalign(GTK_LABEL(title), 0.0f);
    gtk_style_context_add_class(gtk_widget_get_style_context(title), "veska-title");
    scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller_), TRUE);
    list_ = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_NONE);
    gtk_widget_set_can_focus(list_, TRUE);
    // show_all below does not reach the list's placeholder: it is shown here.
    auto* empty = gtk_label_new(kEmpty);
    g_object_set(empty, "margin", 14, nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(empty), "veska-state");
    gtk_widget_show(empty);
    gtk_list_box_set_placeholder(GTK_LIST_BOX(list_), empty);
    gtk_container_add(GTK_CONTAINER(scroller_), list_);
    gtk_box_pack_start(GTK_BOX(card), title, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(card), scroller_, TRUE, TRUE, 0);
    g_object_set(scroller_, "margin-bottom", 6, nullptr);
    gtk_widget_show_all(card);
    window.add_view(card, webview::Rect{0, 0, 1, 1});
    // Held downloads are listed once they start; the oldest first, so the newest ends on top.
    for (auto& entry : entries_) {
        if (entry->started)
            add_row(*entry);
    }
    place_list();

    // Escape closes it and gives the keys back; so does the focus going anywhere else, or the
    // window changing its size (the button moves with the window's right edge).
    list_signals_.emplace_back(
        card, "key-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
            // The browser's shortcuts (Ctrl with a key, F-keys) go where the keys were before,
            // as they would with the list closed; the list's own keys stay in it.
            const bool shortcut = (event->state & GDK_CONTROL_MASK) != 0 ||
                                  (event->keyval >= GDK_KEY_F1 && event->keyval <= GDK_KEY_F12);
            if (event->keyval != GDK_KEY_Escape && !shortcut)
                return FALSE;
            auto& downloads = *static_cast<Downloads*>(self);
            GtkWidget* back = downloads.focus_before_;
            auto* toplevel = downloads.window_ ? downloads.window_->gtk_window() : nullptr;
            downloads.close_list();
            if (!back || !toplevel || gtk_widget_get_toplevel(back) != GTK_WIDGET(toplevel))
                return TRUE;
            gtk_widget_grab_focus(back);
            if (shortcut)
                gtk_widget_event(back, reinterpret_cast<GdkEvent*>(event));
            return TRUE;
        }),
        this);
    list_signals_.emplace_back(
        top, "set-focus", G_CALLBACK(+[](GtkWindow*, GtkWidget* widget, gpointer self) {
            auto& downloads = *static_cast<Downloads*>(self);
            // No widget: the focused one went away (a button that hid itself), not elsewhere.
            if (!downloads.card_ || !widget || widget == downloads.card_.get() ||
                gtk_widget_is_ancestor(widget, downloads.card_.get()))
                return;
            downloads.closing_.set(g_idle_add(
                +[](gpointer data) -> gboolean {
                    auto& list = *static_cast<Downloads*>(data);
                    list.closing_.forget();
                    list.close_list();
                    return G_SOURCE_REMOVE;
                },
                self));
        }),
        this);
    list_signals_.emplace_back(top, "size-allocate",
                               G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer self) {
                                   auto& downloads = *static_cast<Downloads*>(self);
                                   if (allocation->width == downloads.opened_size_.first &&
                                       allocation->height == downloads.opened_size_.second)
                                       return;
                                   downloads.closing_.set(g_idle_add(
                                       +[](gpointer data) -> gboolean {
                                           auto& list = *static_cast<Downloads*>(data);
                                           list.closing_.forget();
                                           list.close_list();
                                           return G_SOURCE_REMOVE;
                                       },
                                       self));
                               }),
                               this);
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(top), &allocation);
    opened_size_ = {allocation.width, allocation.height};
    gtk_widget_grab_focus(list_);
}

// Under the anchor, its right edge at the button's, inside the window; as high as its rows
// need, within the window.
void Downloads::place_list() {
    if (!card_ || !window_)
        return;
    const auto client = window_->client_size();
    const double scale = std::max(window_->scale_factor(), 1.0);
    const int window_width = static_cast<int>(client.width / scale);
    const int window_height = static_cast<int>(client.height / scale);
    const int width = std::max(std::min(kCardWidth, window_width - 2 * kCardMargin), 1);
    const int right = anchor_.x + static_cast<int>(anchor_.width);
    const int x = std::clamp(right - width, std::min(kCardMargin, window_width - width),
                             std::max(window_width - width - kCardMargin, 0));
    const int y = anchor_.y + static_cast<int>(anchor_.height) + kCardGap;
    int natural = 0;
    gtk_widget_get_preferred_height_for_width(card_.get(), width, nullptr, &natural);
    const int room = std::max(window_height - y - kCardMargin, 1);
    const int height = std::clamp(natural, 1, std::min(kCardMaxHeight, room));
    window_->set_view_bounds(card_.get(), webview::Rect{x, y, static_cast<std::uint32_t>(width),
                                                        static_cast<std::uint32_t>(height)});
}

void Downloads::close_list() {
    closing_.reset();
    list_signals_.clear();
    if (focus_before_)
        g_object_remove_weak_pointer(G_OBJECT(focus_before_),
                                     reinterpret_cast<gpointer*>(&focus_before_));
    focus_before_ = nullptr;
    // Closing forgets the widgets; the downloads go on and stay listed.
    for (auto& entry : entries_)
        entry->name = entry->bar = entry->status = entry->open = entry->cancel = nullptr;
    if (card_ && window_)
        window_->remove_view(card_.get());
    card_.reset();
    list_ = nullptr;
    scroller_ = nullptr;
    window_ = nullptr;
}

}  // namespace veska::webkitgtk
