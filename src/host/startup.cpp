#include "host/startup.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "files/folder_lock.hpp"
#include "files/utf8_path.hpp"
#include "host/dispatcher.hpp"
#include "host/host_state.hpp"

namespace veska::host {
namespace {

int fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "veska: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    return kExitStartupFailed;
}

// The cause and the code of a failed contract call, for the one line start-up prints.
std::string cause(Error error) {
    return std::string(error.what && *error.what ? error.what : "failed") + " (error " +
           std::to_string(error.code) + ")";
}

}  // namespace

std::filesystem::path data_folder(std::string_view local_app_data) {
    return files::path_from_utf8(local_app_data) / "Veska";
}

int run(platform::EventLoop& loop, webview::WebViewFactory& views, platform::Desktop& desktop,
        std::optional<std::string> local_app_data, Clock clock) {
    // The data folder comes first: a program that finds it held must show no window.
    if (!local_app_data)
        return fail("LOCALAPPDATA is not set");
    const auto data = data_folder(*local_app_data);
    std::error_code error;
    std::filesystem::create_directories(data, error);
    if (error || !std::filesystem::is_directory(data)) {
        if (!error)
            error = std::make_error_code(std::errc::not_a_directory);
        return fail("cannot create the data folder", files::utf8_of(data) + ": " + error.message());
    }
    // Held until the state is gone and the last write is done. Where no lock can be had the
    // program runs as it would without one.
    const auto lock = files::FolderLock::take(data);
    if (lock.state() == files::FolderLockState::InUse) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(kFolderInUse.size()), kFolderInUse.data());
        desktop.show_message(kFolderInUse);
        return 0;
    }

    auto window = loop.create_window({"Veska", 1200, 820, 540, 360});
    if (!window)
        return fail("cannot create the window", cause(window.error()));

    auto built =
        make_host_state({std::move(window).value(), loop.create_proxy(), &views, &desktop, data});
    if (!built)
        return fail("cannot create the UI web view", cause(built.error()));
    auto state = std::make_unique<HostState>(std::move(built).value());
    if (clock)
        state->clock = std::move(clock);
    return loop.run([&state](const platform::Event& event, platform::ControlFlow& flow) {
        handle(*state, event, flow);
    });
}

}  // namespace veska::host
