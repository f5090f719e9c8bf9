#include "backends/webkitgtk/tools/downloads.hpp"

#include <glib/gstdio.h>

#include "backends/webkitgtk/app/desktop.hpp"
#include "webview/pages/download_names.hpp"

namespace veska::webkitgtk {
namespace {

// Texts of the list window.
constexpr const char* kTitle = "Downloads";
constexpr const char* kOpen = "Öffnen";
constexpr const char* kRunning = "Wird geladen";
constexpr const char* kDone = "Fertig";
constexpr const char* kFailed = "Fehlgeschlagen";
constexpr const char* kEmpty = "Noch keine Downloads";

}  // namespace

struct Downloads::Entry {
    GObjectPtr<WebKitDownload> download;
    std::string path;  // chosen destination
    enum class State { Running, Done, Failed } state = State::Running;
    double progress = 0.0;
    GtkWidget* name = nullptr;  // row widgets while the list exists
    GtkWidget* bar = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* open = nullptr;
    std::vector<SignalConnection> signals;
};

Downloads::Downloads() = default;

Downloads::~Downloads() {
    if (window_)
        gtk_widget_destroy(window_);
}

void Downloads::watch(WebKitWebContext* context) {
    contexts_.emplace_back(context, "download-started", G_CALLBACK(on_started), this);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    static_cast<Downloads*>(self)->add(download);
}

namespace {

void update_row(Downloads::Entry& entry);

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    const auto folder = downloads_folder();
    g_mkdir_with_parents(folder.c_str(), 0755);
    entry.path = webview::unique_path(folder, webview::safe_file_name(suggested ? suggested : ""));
    webkit_download_set_destination(download, entry.path.c_str());
    update_row(entry);
    return TRUE;
}

void on_progress(WebKitDownload* download, GParamSpec*, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    entry.progress = webkit_download_get_estimated_progress(download);
    update_row(entry);
}

void on_finished(WebKitDownload*, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    // "failed" comes first for a download that failed.
    if (entry.state == Downloads::Entry::State::Running) {
        entry.state = Downloads::Entry::State::Done;
        entry.progress = 1.0;
    }
    update_row(entry);
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
    auto& entry = *static_cast<Downloads::Entry*>(data);
    entry.state = Downloads::Entry::State::Failed;
    update_row(entry);
}

}  // namespace

void Downloads::add(WebKitDownload* download) {
    auto entry = std::make_unique<Entry>();
    entry->download = GObjectPtr<WebKitDownload>(download, add_ref);
    // The network process refuses to replace a file that appears meanwhile.
    webkit_download_set_allow_overwrite(download, FALSE);
    auto* data = entry.get();
    entry->signals.emplace_back(download, "decide-destination", G_CALLBACK(on_decide_destination),
                                data);
    entry->signals.emplace_back(download, "notify::estimated-progress", G_CALLBACK(on_progress),
                                data);
    entry->signals.emplace_back(download, "finished", G_CALLBACK(on_finished), data);
    entry->signals.emplace_back(download, "failed", G_CALLBACK(on_failed), data);
    entries_.push_back(std::move(entry));
    if (list_)
        add_row(*entries_.back());
}

namespace {

std::string display_name(const Downloads::Entry& entry) {
    if (!entry.path.empty()) {
        g_autofree char* base = g_path_get_basename(entry.path.c_str());
        return base;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(entry.download.get()));
    return uri ? uri : "";
}

void update_row(Downloads::Entry& entry) {
    if (!entry.name)
        return;
    gtk_label_set_text(GTK_LABEL(entry.name), display_name(entry).c_str());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(entry.bar), entry.progress);
    const char* state = entry.state == Downloads::Entry::State::Done     ? kDone
                        : entry.state == Downloads::Entry::State::Failed ? kFailed
                                                                         : kRunning;
    gtk_label_set_text(GTK_LABEL(entry.status), state);
    gtk_widget_set_sensitive(entry.open, entry.state == Downloads::Entry::State::Done);
}

void open_file(GtkButton*, gpointer data) {
    const auto& entry = *static_cast<Downloads::Entry*>(data);
    if (entry.state != Downloads::Entry::State::Done || entry.path.empty())
        return;
    g_autofree char* uri = g_filename_to_uri(entry.path.c_str(), nullptr, nullptr);
    if (uri)
        g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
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
    gtk_grid_attach(GTK_GRID(row), entry.name, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(row), entry.bar, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(row), entry.status, 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(row), entry.open, 1, 0, 1, 3);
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
    for (auto& entry : entries_)
        add_row(*entry);
    // Closing the list forgets its widgets; the downloads go on and stay listed.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto& downloads = *static_cast<Downloads*>(self);
                         downloads.window_ = nullptr;
                         downloads.list_ = nullptr;
                         for (auto& entry : downloads.entries_) {
                             entry->name = entry->bar = entry->status = entry->open = nullptr;
                         }
                     }),
                     this);
    gtk_widget_show_all(window_);
}

}  // namespace veska::webkitgtk
