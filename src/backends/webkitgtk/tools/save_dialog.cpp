/*
 * Shows the desktop's native save chooser as soon as the object is built and hands the outcome to
 * one callback. The response handler turns the answer into a path or none, then moves the callback
 * out before calling it, so that it runs once and may delete the object. Destroying the object
 * earlier drops the question without a call.
 */
#include "backends/webkitgtk/tools/save_dialog.hpp"

#include <utility>

namespace veska::webkitgtk {
namespace {

constexpr const char* kTitle = "Speichern unter";

}  // namespace

SaveDialog::SaveDialog(GtkWindow* parent, const std::string& folder, const std::string& name,
                       Answer answer)
    : answer_(std::move(answer)) {
    // Alt+S saves, Alt+C cancels, as the folder picker's buttons do.
    chooser_ = GObjectPtr<GtkFileChooserNative>(
        gtk_file_chooser_native_new(kTitle, parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Speichern",
                                    "Abbre_chen"),
        adopt_ref);
    auto* chooser = GTK_FILE_CHOOSER(chooser_.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_.get()), TRUE);
    response_ = SignalConnection(chooser_.get(), "response", G_CALLBACK(on_response), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
}

SaveDialog::~SaveDialog() {
    response_.disconnect();
    // Destroying a native dialog hides it but releases no reference; chooser_ still does that.
    if (chooser_)
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_.get()));
}

void SaveDialog::on_response(GtkNativeDialog* dialog, gint response, gpointer self) {
    auto& save = *static_cast<SaveDialog*>(self);
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        g_autofree char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        // A choice without a local path gives null and is reported as none, just like a cancel.
        if (chosen)
            path = chosen;
    }
    save.response_.disconnect();
    // The answer may destroy this object; nothing of it is touched afterwards.
    auto answer = std::move(save.answer_);
    if (answer)
        answer(std::move(path));
}

}  // namespace veska::webkitgtk
