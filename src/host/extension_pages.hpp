#pragma once
// The installed extensions' pages over the window: which one is open and where. A toolbar
// action is clicked in its extension's row of the view "Erweiterungen"; its popup opens beside
// the side panel at the row's height, and closes with the panel, when the window changes its
// size, when the same action is clicked again, or by itself (Escape, the focus leaving). An
// options page opens over the tab area.

#include <cstdint>
#include <string_view>

#include "host/host_state.hpp"

namespace veska::host {

// The page's "action <row top> <extension id>".
void extension_action(HostState& state, std::uint32_t top, std::string_view extension);
// "options 0 <extension id>", from the page's row or the extension's runtime.openOptionsPage.
void extension_options(HostState& state, std::string_view extension);
// The component's news: a popup opened ("actionopen"), a page closed by itself
// ("actionclosed").
void extension_page_opened(HostState& state, std::string_view extension);
void extension_page_closed(HostState& state, std::string_view extension);
// Closes the open page, if any.
void close_extension_page(HostState& state);

}  // namespace veska::host
