/*
 * Builds the dispatcher's state from its parts and writes out pending texts at the end. Paths are
 * set first, because the clean-up and the marker check read them; the contexts follow, and the UI
 * view comes last, since it needs the window, the UI context and the proxy.
 */
#include "host/host_state.hpp"

#include <utility>

#include "files/utf8_path.hpp"
#include "host/stored_files.hpp"
#include "host/ui_view.hpp"
#include "webview/handlers.hpp"

namespace veska::host {

Expected<HostState> make_host_state(HostParts parts) {
    HostState state;
    state.window = std::move(parts.window);
    state.proxy = std::move(parts.proxy);
    // Borrowed pointers: the caller keeps both objects alive for as long as the state is used.
    state.views = parts.views;
    state.desktop = parts.desktop;
    const auto& data = parts.data;
    state.settings_path = data / "options.json";
    state.history_path = data / "history.json";
    state.marker_path = data / "block-off";
    state.bookmarks_path = data / "favorites.json";
    state.window_path = data / "window.json";
    remove_stale_temporaries({state.settings_path, state.history_path, state.marker_path,
                              state.bookmarks_path, state.window_path});
    // The flag is the marker's inverse: a missing marker starts the blocker switched on.
    state.blocker = std::make_shared<webview::BlockerFlag>(!marker_present(state.marker_path));
    state.views->watch_downloads(webview::download_watcher(state.proxy));
    state.views->watch_extensions(state.proxy);
    state.tab_context =
        state.views->create_context(files::utf8_of(data / "Web"), webview::ContextKind::Tabs);
    state.ui_context =
        state.views->create_context(files::utf8_of(data / "UI"), webview::ContextKind::Ui);

    const auto geometry = measure(state.window->client_size(), state.window->scale_factor());
    auto ui = state.views->create(ui_view_options(state.window.get(), state.ui_context, geometry),
                                  webview::ui_handlers(state.proxy));
    // Returning here destroys the partly built state, and the window with it.
    if (!ui)
        return ui.error();
    state.ui = std::move(ui).value();
    return state;
}

void flush_writes(HostState& state) {
    // One reading of the clock serves all four writes.
    const auto now = state.clock();
    state.settings_write.flush(state.settings_path, now);
    state.history_write.flush(state.history_path, now);
    state.bookmarks_write.flush(state.bookmarks_path, now);
    state.window_write.flush(state.window_path, now);
}

}  // namespace veska::host
