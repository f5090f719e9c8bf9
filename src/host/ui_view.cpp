#include "host/ui_view.hpp"

#include <string>
#include <utility>

#include "ui/page_resource.hpp"
#include "webview/handlers.hpp"

namespace veska::host {
namespace {

constexpr webview::Color kUiBackground{0x1F, 0x1F, 0x22, 0xFF};

// True when one more UI view may be made now; forgets the ones that lie outside the window.
bool restart_allowed(HostState& state, std::chrono::steady_clock::time_point now) {
    auto& restarts = state.ui_restarts;
    std::erase_if(restarts, [now](auto made) { return now - made >= kUiRestartWindow; });
    return restarts.size() < kUiRestartLimit;
}

void cover_ui(HostState& state, std::string_view text) {
    if (state.ui_covered)
        return;
    state.ui_covered = true;
    ignore(state.ui->cover(text));
}

void close_page_tabs(HostState& state) {
    for (auto entry = state.tabs.begin(); entry != state.tabs.end();) {
        if (entry->first == kExtensionViewId) {
            ++entry;
        } else {
            entry = state.tabs.erase(entry);
        }
    }
}

}  // namespace

webview::ViewOptions ui_view_options(platform::Window* parent,
                                     std::shared_ptr<webview::WebContext> context,
                                     const Geometry& geometry) {
    webview::ViewOptions options;
    options.role = webview::ViewRole::Chrome;
    options.parent = parent;
    options.context = std::move(context);
    options.extensions = false;
    options.visible = true;
    options.bounds = webview::Rect{0, 0, geometry.width, full_height(geometry)};
    options.background = kUiBackground;
    options.html = std::string(resources::ui_page());
    return options;
}

void ui_process_failed(HostState& state) {
    state.ui_dead = true;
    revive_ui(state);
}

void revive_ui(HostState& state) {
    if (!state.ui_dead)
        return;
    const auto now = state.clock();
    if (!restart_allowed(state, now)) {
        // The tabs stay: they still work, and the window can still be closed.
        cover_ui(state, kUiWaitsForInput);
        return;
    }
    state.ui_dead = false;
    state.ui_restarts.push_back(now);
    // The new chrome reads the stored files at `ready`: they must hold the latest texts.
    flush_writes(state);
    auto created =
        state.views->create(ui_view_options(state.window.get(), state.ui_context, state.geometry),
                            webview::ui_handlers(state.proxy));
    if (!created) {
        // Nothing is retried; the tabs stay as they are.
        state.ui_covered = false;
        cover_ui(state, kUiNotMadeAgain);
        return;
    }
    close_page_tabs(state);
    state.active = 0;
    state.panel_width = 0;
    state.suggestions = 0;
    state.ui = std::move(created).value();  // the dead view goes, and its cover with it
    state.ui_covered = false;
}

}  // namespace veska::host
