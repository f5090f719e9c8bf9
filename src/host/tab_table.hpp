#pragma once
// The tab web views and the layout: what the dispatcher does for show, go, close, history,
// reload, stop, panel, suggest and eco, and the hidden extension view.

#include <cstdint>
#include <string_view>

#include "host/host_state.hpp"

namespace veska::host {

void relayout(HostState& state);
void show(HostState& state, std::uint32_t id);
void go(HostState& state, std::uint32_t id, std::string_view address);
// "behind <id> <address>": a new tab that loads without being shown (an extension's
// tabs.create with active false); the shown tab keeps the keyboard.
void behind(HostState& state, std::uint32_t id, std::string_view address);
// A tab closes: its history is kept (at most kClosedSessions, the newest) and the page is told
// with ["kept", id], so that it can ask for the tab back with it.
void close(HostState& state, std::uint32_t id);
inline constexpr std::size_t kClosedSessions = 20;
// "reopen <id> <closed id> <address>": the new tab id gets the closed tab's history back and
// shows its current entry; without one kept, it goes to the address as `go` does.
void reopen(HostState& state, std::uint32_t id, std::string_view rest);
void back(HostState& state);
void forward(HostState& state);
void reload(HostState& state);
void stop(HostState& state);
void panel(HostState& state, std::uint32_t width);
// The page's address suggestions reach `height` below the bar (0: closed).
void suggestions(HostState& state, std::uint32_t height);
void eco(HostState& state, bool on);

// Creates the hidden extension view when the table is empty. False when the table stays empty.
bool ensure_extension_view(HostState& state);

}  // namespace veska::host
