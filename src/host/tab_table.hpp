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
void close(HostState& state, std::uint32_t id);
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
