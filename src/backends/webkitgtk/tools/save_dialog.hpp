#pragma once
// "Save as" for a download the user asked for with a context menu's save item: the desktop's
// own save dialog, opening in the Downloads folder with the suggested name filled in (the
// first of its numbered forms that is free there). It runs
// no nested main loop: it is shown, and its answer arrives later through the callback. A file
// chosen that exists is replaced only after the dialog has asked.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "backends/webkitgtk/gobject_ptr.hpp"

namespace veska::webkitgtk {

class SaveDialog {
  public:
    // answer gets the chosen path, or none when the user cancelled; once, unless the dialog is
    // destroyed before.
    using Answer = std::function<void(std::optional<std::string> path)>;

    SaveDialog(GtkWindow* parent, const std::string& folder, const std::string& name,
               Answer answer);
    ~SaveDialog();
    SaveDialog(const SaveDialog&) = delete;
    SaveDialog& operator=(const SaveDialog&) = delete;

  private:
    static void on_response(GtkNativeDialog*, gint response, gpointer self);

    GObjectPtr<GtkFileChooserNative> chooser_;
    SignalConnection response_;
    Answer answer_;
};

}  // namespace veska::webkitgtk
