#pragma once
// Desktop services: the modal folder picker, the Downloads folder in the file manager, and a
// message.

#include <string>

#include "contract/event_loop.hpp"

namespace veska::webkitgtk {

class GtkEventLoop;

// The user's Downloads folder: XDG's, else ~/Downloads.
std::string downloads_folder();

class GtkDesktop : public platform::Desktop {
  public:
    explicit GtkDesktop(GtkEventLoop& loop) : loop_(loop) {}

    // Opens in the folder chosen last in this run, else in the home folder.
    std::optional<std::string> pick_folder(std::string_view title) override;
    Status open_downloads_folder() override;
    // A GTK message dialog titled "Veska", over the window when there is one.
    void show_message(std::string_view text) override;

  private:
    GtkEventLoop& loop_;
    std::string last_folder_;
};

}  // namespace veska::webkitgtk
