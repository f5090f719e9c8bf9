#pragma once
// Where the UI web view and the tab web views lie in the window, in logical pixels.

#include <cstdint>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"

namespace veska::host {

inline constexpr std::uint32_t kBarHeight = 72;
inline constexpr std::uint32_t kPanelWidth = 340;
// The page's address suggestions reach at most this far below the bar.
inline constexpr std::uint32_t kSuggestionsMaxHeight = 400;

struct Geometry {
    std::uint32_t width = 0;   // W
    std::uint32_t height = 0;  // H
};

// Client pixels divided by the scale factor, rounded half away from zero, clamped to 32 bits.
Geometry measure(platform::ClientSize client, double scale_factor);

std::uint32_t full_height(const Geometry& geometry);
// `suggestions`: how far the page's suggestion list reaches below the bar (0 while closed). The
// UI view then takes that much more of the window and the tab lies below the list, moved and not
// resized, so that its page is neither covered nor laid out again while the user types.
webview::Rect tab_rect(const Geometry& geometry, std::uint32_t panel_width,
                       std::uint32_t suggestions = 0);
webview::Rect ui_rect(const Geometry& geometry, std::uint32_t panel_width, std::uint32_t active_tab,
                      std::uint32_t suggestions = 0);

}  // namespace veska::host
