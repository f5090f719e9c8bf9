/*
 * Shows GTK's Unix print dialog for one WebKit print operation and prints with what the user chose
 * there. The dialog is filled from the operation's settings or, where it has none, from the last
 * accepted ones; the response then stores the choice for the next dialog and starts the job. Both
 * outcomes end in closing the dialog, which frees the view for the next request. A started job
 * holds its own reference to the operation, so printing goes on after the dialog is gone.
 */
#include "backends/webkitgtk/tools/print_dialog.hpp"

#include <algorithm>
#include <string>

#include "webview/pages/download_names.hpp"

namespace veska::webkitgtk {

// The dialog's and the jobs' handlers carry this pointer, so both are dropped before the members
// go.
PrintDialog::~PrintDialog() {
    close_dialog();
    jobs_.clear();
}

bool PrintDialog::open(WebKitPrintOperation* operation, std::string_view title) {
    if (dialog_ || !operation)
        return false;
    // The answer comes after this call has returned, when the caller may have dropped its own
    // reference, as act_in_tab does.
    operation_ = GObjectPtr<WebKitPrintOperation>(operation, add_ref);
    dialog_ = gtk_print_unix_dialog_new("Drucken", parent_);
    auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
    // The capabilities WebKit's own dialog offers: it lays out the pages itself.
    gtk_print_unix_dialog_set_manual_capabilities(
        dialog, static_cast<GtkPrintCapabilities>(
                    GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                    GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                    GTK_PRINT_CAPABILITY_SCALE));
    gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
    // The operation's own settings come first, then the last accepted ones, then empty ones.
    GtkPrintSettings* given = webkit_print_operation_get_print_settings(operation);
    if (!given)
        given = settings_.get();
    // A copy, so that the name proposed for this page stays this page's.
    GObjectPtr<GtkPrintSettings> settings(
        given ? gtk_print_settings_copy(given) : gtk_print_settings_new(), adopt_ref);
    // The file printer builds its file's name from the folder and this base name; the name of
    // the last file printed to would otherwise be proposed again.
    const std::string name = webview::print_file_name(title);
    if (const char* last = gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI)) {
        g_autoptr(GFile) file = g_file_new_for_uri(last);
        g_autoptr(GFile) folder = g_file_get_parent(file);
        // A file at the root has no parent; the folder is then left unset.
        if (folder) {
            g_autofree char* folder_uri = g_file_get_uri(folder);
            gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR, folder_uri);
        }
        // A null value removes the key. With a.pdf in Dokumente printed last, Dokumente stays as
        // the folder and a.pdf is forgotten.
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, nullptr);
    }
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.c_str());
    gtk_print_unix_dialog_set_settings(dialog, settings.get());
    // Same order as for the settings, but with neither at hand the dialog keeps its default.
    GtkPageSetup* page_setup = webkit_print_operation_get_page_setup(operation);
    if (!page_setup)
        page_setup = page_setup_.get();
    if (page_setup)
        gtk_print_unix_dialog_set_page_setup(dialog, page_setup);
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
    // Closing the window arrives as a response too, so answer also cleans up then.
    response_ = SignalConnection(dialog_, "response",
                                 G_CALLBACK(+[](GtkDialog*, gint response, gpointer self) {
                                     static_cast<PrintDialog*>(self)->answer(response);
                                 }),
                                 this);
    gtk_window_present(GTK_WINDOW(dialog_));
    return true;
}

// Without OK and a selected printer nothing is stored or printed.
void PrintDialog::answer(int response) {
    auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (response == GTK_RESPONSE_OK && printer) {
        GObjectPtr<GtkPrintSettings> settings(gtk_print_unix_dialog_get_settings(dialog),
                                              adopt_ref);
        gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        GtkPageSetup* page_setup = gtk_print_unix_dialog_get_page_setup(dialog);
        settings_ = settings;
        // The dialog owns its page setup, so a reference is taken before close_dialog destroys it;
        // the settings above came as a new object and are adopted.
        page_setup_ = GObjectPtr<GtkPageSetup>(page_setup, add_ref);
        auto* operation = operation_.get();
        webkit_print_operation_set_print_settings(operation, settings.get());
        if (page_setup)
            webkit_print_operation_set_page_setup(operation, page_setup);
        auto job = std::make_unique<Job>();
        job->operation = operation_;
        // WebKit emits finished after a failure as well, so a failed job also leaves the list.
        job->finished = SignalConnection(
            operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer self) {
                auto& jobs = static_cast<PrintDialog*>(self)->jobs_;
                // GLib holds the operation while it emits.
                std::erase_if(jobs,
                              [done](const auto& entry) { return entry->operation.get() == done; });
            }),
            this);
        // Listed before printing starts, so that the finished handler finds the entry however
        // early it runs.
        jobs_.push_back(std::move(job));
        webkit_print_operation_print(operation);
    }
    close_dialog();
}

// Disconnects first, so that nothing emitted during the destruction reaches answer. The destructor
// calls this with no dialog open too.
void PrintDialog::close_dialog() {
    response_.disconnect();
    if (dialog_)
        gtk_widget_destroy(dialog_);
    dialog_ = nullptr;
    operation_.reset();
}

}  // namespace veska::webkitgtk
