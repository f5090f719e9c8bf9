#include "backends/webkitgtk/app/desktop.hpp"

#include <gtk/gtk.h>

#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/app/main_window.hpp"

namespace veska::webkitgtk {

std::string downloads_folder() {
    if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return xdg;
    g_autofree char* path = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    return path;
}

std::optional<std::string> GtkDesktop::pick_folder(std::string_view title) {
    auto* window = loop_.main_window();
    const std::string text(title);
    // Alt+A picks, Alt+C cancels: the two buttons need different mnemonics.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        text.c_str(), window ? window->gtk_window() : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Auswählen", "Abbre_chen");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Without a folder GTK opens on "Recent", where no folder can be chosen until the user goes
    // elsewhere. The folder chosen last is where the next one most likely is, and picking it again
    // installs an edited extension anew.
    const bool last_there =
        !last_folder_.empty() && g_file_test(last_folder_.c_str(), G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser),
                                        last_there ? last_folder_.c_str() : g_get_home_dir());
    // The nested loop of the dialog only queues host events; the dispatcher is not re-entered.
    std::optional<std::string> folder;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        g_autofree char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (path) {
            folder = path;
            last_folder_ = path;
        }
    }
    g_object_unref(chooser);
    return folder;
}

void GtkDesktop::show_message(std::string_view text) {
    auto* window = loop_.main_window();
    const std::string line(text);
    GtkWidget* dialog =
        gtk_message_dialog_new(window ? window->gtk_window() : nullptr, GTK_DIALOG_MODAL,
                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", line.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Veska");
    // Its nested loop, like the folder picker's, only queues host events.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

Status GtkDesktop::open_downloads_folder() {
    const auto folder = downloads_folder();
    g_mkdir_with_parents(folder.c_str(), 0755);
    g_autofree char* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (!uri)
        return kFailed;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        g_clear_error(&error);
        return kFailed;
    }
    return {};
}

}  // namespace veska::webkitgtk
