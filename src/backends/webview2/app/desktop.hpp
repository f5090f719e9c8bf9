#pragma once
// Desktop services on Windows: the shell's folder picker, Explorer on the Downloads folder, a
// message box; and the folders the program asks the shell for.

#include <optional>
#include <string>

#include "contract/event_loop.hpp"

namespace veska::webview2 {

class Win32EventLoop;

// The user's Downloads folder (SHGetKnownFolderPath), created when missing; UTF-8. Empty when
// the shell names none.
std::string downloads_folder();
// The user's local application-data folder, for a start without LOCALAPPDATA; UTF-8.
std::optional<std::string> local_app_data_folder();

class Win32Desktop : public platform::Desktop {
  public:
    explicit Win32Desktop(Win32EventLoop& loop) : loop_(loop) {}

    // The shell's folder dialog, modal over the window; its own message loop only queues host
    // events.
    std::optional<std::string> pick_folder(std::string_view title) override;
    // "explorer.exe shell:Downloads", not waited for.
    Status open_downloads_folder() override;
    void show_message(std::string_view text) override;

  private:
    Win32EventLoop& loop_;
};

}  // namespace veska::webview2
