#pragma once
// The program's start-up sequence and its life in the event loop.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"
#include "host/host_state.hpp"

namespace veska::host {

inline constexpr int kExitStartupFailed = 101;

// What a program tells, on stderr and in a message, when another one holds its data folder and
// could not be asked to come to the front; it then ends with 0.
inline constexpr std::string_view kFolderInUse = "Veska läuft bereits mit diesem Datenordner.";

// The data folder under local_app_data: "Veska" in it.
std::filesystem::path data_folder(std::string_view local_app_data);

// Creates the data folder under local_app_data and takes its lock (files/folder_lock.hpp), then
// the window, the blocker flag, the two web contexts and the UI web view (the temporaries of
// writes killed in earlier runs are removed), then runs the loop with the dispatcher. Returns the
// exit status: 0 after the window's close request, 101 when start-up fails (a one-line
// diagnostic goes to stderr; nothing is shown to the user). A folder that another program holds
// is left as it is: kFolderInUse, then 0, before any window or file is made.
// clock, when given, replaces the steady clock of the host state (a test program's). addresses:
// what the program was started with (veska URL…); the page opens each web address in a tab.
// The window opens at its last size (window_size.hpp).
int run(platform::EventLoop& loop, webview::WebViewFactory& views, platform::Desktop& desktop,
        std::optional<std::string> local_app_data, Clock clock = {},
        const std::vector<std::string>& addresses = {});

}  // namespace veska::host
