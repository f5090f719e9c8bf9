#pragma once
// The program's start-up sequence and its life in the event loop.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"

namespace veska::host {

inline constexpr int kExitStartupFailed = 101;

// The data folder under local_app_data: "Veska" in it.
std::filesystem::path data_folder(std::string_view local_app_data);

// Creates the window, the data folder under local_app_data (where the temporaries of writes
// killed in earlier runs are removed), the blocker flag, the two web contexts and the UI web view,
// then runs the loop with the dispatcher. Returns the exit status: 0 after the window's close
// request, 101 when start-up fails (a one-line diagnostic goes to stderr; nothing is shown to the
// user).
int run(platform::EventLoop& loop, webview::WebViewFactory& views, platform::Desktop& desktop,
        std::optional<std::string> local_app_data);

}  // namespace veska::host
