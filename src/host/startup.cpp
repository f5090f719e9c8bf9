#include "host/startup.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "host/dispatcher.hpp"
#include "host/host_state.hpp"
#include "host/stored_files.hpp"
#include "host/ui_view.hpp"
#include "webview/handlers.hpp"

namespace veska::host {
namespace {

int fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "veska: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    return kExitStartupFailed;
}

}  // namespace

std::filesystem::path data_folder(std::string_view local_app_data) {
    return std::filesystem::path(local_app_data) / "Veska";
}

int run(platform::EventLoop& loop, webview::WebViewFactory& views, platform::Desktop& desktop,
        std::optional<std::string> local_app_data) {
    auto state = std::make_unique<HostState>();
    auto window = loop.create_window({"Veska", 1200, 820, 540, 360});
    if (!window)
        return fail("cannot create the window");
    state->window = std::move(window).value();

    if (!local_app_data)
        return fail("LOCALAPPDATA is not set");
    const auto data = data_folder(*local_app_data);
    std::error_code error;
    std::filesystem::create_directories(data, error);
    if (error || !std::filesystem::is_directory(data)) {
        if (!error)
            error = std::make_error_code(std::errc::not_a_directory);
        return fail("cannot create the data folder", data.string() + ": " + error.message());
    }

    state->settings_path = data / "options.json";
    state->history_path = data / "history.json";
    state->marker_path = data / "block-off";
    state->blocker = std::make_shared<webview::BlockerFlag>(!marker_present(state->marker_path));
    state->bookmarks_path = data / "favorites.json";
    remove_stale_temporaries(
        {state->settings_path, state->history_path, state->marker_path, state->bookmarks_path});
    state->tab_context = views.create_context((data / "Web").string());
    auto ui_context = views.create_context((data / "UI").string());

    const auto ui_proxy = loop.create_proxy();
    const auto geometry = measure(state->window->client_size(), state->window->scale_factor());

    auto ui = views.create(ui_view_options(state->window.get(), ui_context, geometry),
                           webview::ui_handlers(ui_proxy));
    if (!ui)
        return fail("cannot create the UI web view");
    state->ui = std::move(ui).value();
    state->ui_context = std::move(ui_context);

    state->proxy = loop.create_proxy();
    state->views = &views;
    state->desktop = &desktop;
    return loop.run([&state](const platform::Event& event, platform::ControlFlow& flow) {
        handle(*state, event, flow);
    });
}

}  // namespace veska::host
