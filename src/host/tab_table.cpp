/*
 * Creates, shows, hides and closes the tab views kept in state.tabs, and keeps the UI view's
 * bounds in step with them. Page requests reach a view by id; go, behind and reopen share
 * create_tab, and show is where state.active changes. Closing a tab stores its session for a later
 * reopen. While no tab exists, a hidden extension view can take a tab's place in the table.
 */
#include "host/tab_table.hpp"

#include <algorithm>

#include "filter/request_filter.hpp"
#include "host/extension_tabs.hpp"
#include "host/protocol.hpp"
#include "webview/handlers.hpp"

namespace veska::host {
namespace {

// The table keeps ownership, so the pointer holds only until that entry is erased or replaced.
webview::WebView* find(HostState& state, std::uint32_t id) {
    const auto entry = state.tabs.find(id);
    return entry == state.tabs.end() ? nullptr : entry->second.get();
}

webview::WebView* active_view(HostState& state) {
    return find(state, state.active);
}

void focus_active_or_ui(HostState& state) {
    if (auto* view = active_view(state)) {
        ignore(view->focus());
    } else {
        ignore(state.ui->focus());
    }
}

// history: a closed tab's, to restore instead of navigating (the address stays the fallback).
bool create_tab(HostState& state, std::uint32_t id, std::string_view address,
                const std::string* history = nullptr) {
    webview::ViewOptions options;
    options.role = webview::ViewRole::Tab;
    options.parent = state.window.get();
    options.context = state.tab_context;
    options.environment = state.kept_environment;
    options.extensions = true;
    options.visible = true;
    options.bounds = tab_rect(state.geometry, state.panel_width, state.suggestions);
    auto created = state.views->create(options, webview::tab_handlers(state.proxy, id));
    // On failure the page is told and the table stays as it was.
    if (!created) {
        send(state, page_call("error", id));
        return false;
    }
    auto view = std::move(created).value();
    ignore(view->add_source_changed_handler(webview::source_changed_handler(state.proxy, id)));
    ignore(view->add_accelerator_key_handler(webview::accelerator_key_handler(state.proxy)));
    // Kept for the next tab, whose options pass it on.
    state.kept_environment = view->environment();
    // A filter that can't be installed is reported to the page, but the tab is still opened.
    if (!filter::install_request_filter(*view, state.blocker, state.proxy, id)) {
        send(state, page_call("fail"));
    }
    // The address is loaded when there is no history or when restoring it fails.
    if (!history || !view->restore_session(*history))
        ignore(view->navigate(address));
    state.tabs[id] = std::move(view);
    // A real tab takes over from the hidden extension view, which is dropped only once the new
    // view is in the table.
    state.tabs.erase(kExtensionViewId);
    auto& tabs = extension_tabs(state);
    tabs.attach(*state.tabs[id], state.extension_tabs);
    tabs.created(id);
    return true;
}

// The UI view and the shown tab, after the panel or the suggestion list opened or closed.
void relayout_active(HostState& state) {
    // Hidden tabs keep their old bounds here; show gives them current ones before they appear.
    ignore(state.ui->set_bounds(
        ui_rect(state.geometry, state.panel_width, state.active, state.suggestions)));
    if (auto* view = active_view(state))
        ignore(view->set_bounds(tab_rect(state.geometry, state.panel_width, state.suggestions)));
}

}  // namespace

void relayout(HostState& state) {
    ignore(state.ui->set_bounds(
        ui_rect(state.geometry, state.panel_width, state.active, state.suggestions)));
    const auto rect = tab_rect(state.geometry, state.panel_width, state.suggestions);
    for (auto& [id, view] : state.tabs)
        ignore(view->set_bounds(rect));
}

// An id without a view hides the current tab and leaves active at 0, so the UI view fills the
// window and gets the focus. Showing the tab that is already active skips the hiding step but
// still refreshes bounds and focus.
void show(HostState& state, std::uint32_t id) {
    const auto was_active = state.active;
    if (id != state.active) {
        // Must run before state.active changes, because active_view looks the old tab up through
        // it.
        if (auto* previous = active_view(state)) {
            ignore(previous->set_visible(false));
            if (state.eco)
                ignore(previous->set_memory_level(webview::MemoryLevel::Low));
        }
    }
    auto* next = find(state, id);
    state.active = next ? id : 0;
    if (next) {
        // Bounds are set before the view becomes visible, as the panel or list may have changed
        // while it was hidden.
        ignore(next->set_bounds(tab_rect(state.geometry, state.panel_width, state.suggestions)));
        ignore(next->set_memory_level(webview::MemoryLevel::Normal));
        ignore(next->set_visible(true));
    }
    // Comes after active is assigned, since ui_rect chooses between the bar and the full window by
    // it.
    ignore(state.ui->set_bounds(
        ui_rect(state.geometry, state.panel_width, state.active, state.suggestions)));
    focus_active_or_ui(state);
    if (state.extension_tabs)
        state.extension_tabs->shown(state.active, was_active);
}

// An existing tab is navigated and a missing one created. An address that isn't a web address
// loads nothing, yet the id is still shown. If creation fails, the tab shown before stays.
void go(HostState& state, std::uint32_t id, std::string_view address) {
    if (webview::is_web_address(address)) {
        if (auto* view = find(state, id)) {
            ignore(view->navigate(address));
        } else if (!create_tab(state, id, address)) {
            return;
        }
    }
    show(state, id);
}

void behind(HostState& state, std::uint32_t id, std::string_view address) {
    // create_tab is tested last, so a refused address or an id already in use creates nothing.
    if (!webview::is_web_address(address) || find(state, id) || !create_tab(state, id, address))
        return;
    auto& view = *state.tabs[id];
    // create_tab makes views visible, so a background tab has to be hidden again.
    ignore(view.set_visible(false));
    if (state.eco)
        ignore(view.set_memory_level(webview::MemoryLevel::Low));
    focus_active_or_ui(state);
    if (state.extension_tabs)
        state.extension_tabs->announce();
}

// state.active is left alone: after the active tab closes, active_view finds nothing until the
// next show.
void close(HostState& state, std::uint32_t id) {
    const auto entry = state.tabs.find(id);
    if (entry == state.tabs.end())
        return;
    // The session is read while the view still exists, because erasing the entry destroys it. The
    // extension view has none worth keeping, so it counts as failed.
    auto history =
        id == kExtensionViewId ? Expected<std::string>(kFailed) : entry->second->session_state();
    state.tabs.erase(entry);
    if (state.extension_tabs)
        state.extension_tabs->closed(id);
    if (!history)
        return;
    auto& kept = state.closed_sessions;
    // An id closed again replaces its older history and moves to the newest end.
    std::erase_if(kept, [id](const auto& closed) { return closed.first == id; });
    kept.emplace_back(id, std::move(history).value());
    // Each call adds one entry, so dropping one restores the limit.
    if (kept.size() > kClosedSessions)
        kept.pop_front();
    // Sent only when a history was stored, so the page learns which ids can be restored.
    send(state, page_call("kept", id));
}

// rest holds the closed tab's id, a space and the fallback address; id names the new tab. With id
// 9 and a rest starting "5 ", the history of tab 5 opens as tab 9.
void reopen(HostState& state, std::uint32_t id, std::string_view rest) {
    const auto space = rest.find(' ');
    const auto closed = read_id(rest.substr(0, space));
    const auto address =
        space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    auto& kept = state.closed_sessions;
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [closed](const auto& entry) { return entry.first == closed; });
    // An id the page already uses, or no history kept: as `go`.
    if (found == kept.end() || state.tabs.contains(id) || !webview::is_web_address(address)) {
        go(state, id, address);
        return;
    }
    // Moved out before the erase invalidates found. The history is used up even if creating the
    // tab then fails.
    const auto history = std::move(found->second);
    kept.erase(found);
    if (create_tab(state, id, address, &history))
        show(state, id);
}

void back(HostState& state) {
    if (auto* view = active_view(state))
        ignore(view->go_back());
}

void forward(HostState& state) {
    if (auto* view = active_view(state))
        ignore(view->go_forward());
}

void reload(HostState& state) {
    if (auto* view = active_view(state))
        ignore(view->reload());
}

void stop(HostState& state) {
    if (auto* view = active_view(state))
        ignore(view->stop());
}

// A width of 500 is cut to 340. Opening the panel moves focus to the UI view; closing it leaves
// focus where it was.
void panel(HostState& state, std::uint32_t width) {
    state.panel_width = std::min(width, kPanelWidth);
    relayout_active(state);
    if (state.panel_width != 0)
        ignore(state.ui->focus());
}

// Unlike panel, this never moves the focus.
void suggestions(HostState& state, std::uint32_t height) {
    state.suggestions = std::min(height, kSuggestionsMaxHeight);
    relayout_active(state);
}

// Applies at once to the tabs in the background; the active one is left at its level.
void eco(HostState& state, bool on) {
    state.eco = on;
    const auto level = on ? webview::MemoryLevel::Low : webview::MemoryLevel::Normal;
    for (auto& [id, view] : state.tabs) {
        if (id != state.active)
            ignore(view->set_memory_level(level));
    }
}

// Does nothing when the table has an entry, since tab views are created with extensions enabled
// too. The result is false only if the table was empty and the view could not be created.
bool ensure_extension_view(HostState& state) {
    if (state.tabs.empty()) {
        webview::ViewOptions options;
        options.role = webview::ViewRole::ExtensionHost;
        options.parent = state.window.get();
        options.context = state.tab_context;
        options.extensions = true;
        options.visible = false;
        if (auto created = state.views->create(options, {})) {
            auto view = std::move(created).value();
            state.kept_environment = view->environment();
            state.tabs[kExtensionViewId] = std::move(view);
            extension_tabs(state).attach(*state.tabs[kExtensionViewId], state.extension_tabs);
        }
    }
    return !state.tabs.empty();
}

}  // namespace veska::host
