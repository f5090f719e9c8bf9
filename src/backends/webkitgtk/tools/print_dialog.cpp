#include "backends/webkitgtk/tools/print_dialog.hpp"

#include <algorithm>

namespace veska::webkitgtk {

PrintDialog::~PrintDialog() {
    close_dialog();
    jobs_.clear();
}

bool PrintDialog::open(WebKitPrintOperation* operation) {
    if (dialog_ || !operation)
        return false;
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
    GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation);
    if (!settings)
        settings = settings_.get();
    if (settings)
        gtk_print_unix_dialog_set_settings(dialog, settings);
    GtkPageSetup* page_setup = webkit_print_operation_get_page_setup(operation);
    if (!page_setup)
        page_setup = page_setup_.get();
    if (page_setup)
        gtk_print_unix_dialog_set_page_setup(dialog, page_setup);
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
    response_ = SignalConnection(dialog_, "response",
                                 G_CALLBACK(+[](GtkDialog*, gint response, gpointer self) {
                                     static_cast<PrintDialog*>(self)->answer(response);
                                 }),
                                 this);
    gtk_window_present(GTK_WINDOW(dialog_));
    return true;
}

void PrintDialog::answer(int response) {
    auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (response == GTK_RESPONSE_OK && printer) {
        GObjectPtr<GtkPrintSettings> settings(gtk_print_unix_dialog_get_settings(dialog),
                                              adopt_ref);
        gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        GtkPageSetup* page_setup = gtk_print_unix_dialog_get_page_setup(dialog);
        settings_ = settings;
        page_setup_ = GObjectPtr<GtkPageSetup>(page_setup, add_ref);
        auto* operation = operation_.get();
        webkit_print_operation_set_print_settings(operation, settings.get());
        if (page_setup)
            webkit_print_operation_set_page_setup(operation, page_setup);
        auto job = std::make_unique<Job>();
        job->operation = operation_;
        job->finished = SignalConnection(
            operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer self) {
                auto& jobs = static_cast<PrintDialog*>(self)->jobs_;
                // GLib holds the operation while it emits.
                std::erase_if(jobs,
                              [done](const auto& entry) { return entry->operation.get() == done; });
            }),
            this);
        jobs_.push_back(std::move(job));
        webkit_print_operation_print(operation);
    }
    close_dialog();
}

void PrintDialog::close_dialog() {
    response_.disconnect();
    if (dialog_)
        gtk_widget_destroy(dialog_);
    dialog_ = nullptr;
    operation_.reset();
}

}  // namespace veska::webkitgtk
