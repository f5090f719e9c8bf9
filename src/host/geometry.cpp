/*
 * Converts the window's client size into logical pixels and derives the bounds of the UI view and
 * of a tab view from it. Both rectangles cap the suggestion height alike, so a tab's top edge
 * meets the lower edge of a bar-only UI view.
 */
#include "host/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace veska::host {
namespace {

std::uint32_t to_logical(std::uint32_t physical, double scale_factor) {
    // Negated so that NaN, which fails every ordering comparison, is replaced too.
    if (!(scale_factor > 0.0))
        scale_factor = 1.0;  // a window without a factor counts as 1
    const double value = std::round(static_cast<double>(physical) / scale_factor);
    // Clamped first, since casting an out-of-range double is undefined.
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}

}  // namespace

Geometry measure(platform::ClientSize client, double scale_factor) {
    return {to_logical(client.width, scale_factor), to_logical(client.height, scale_factor)};
}

std::uint32_t full_height(const Geometry& geometry) {
    return std::max(geometry.height, 1u);
}

webview::Rect tab_rect(const Geometry& geometry, std::uint32_t panel_width,
                       std::uint32_t suggestions) {
    // Unsigned subtraction would wrap, hence the comparison.
    const std::uint32_t width = geometry.width > panel_width ? geometry.width - panel_width : 0;
    const std::uint32_t below = geometry.height > kBarHeight ? geometry.height - kBarHeight : 0;
    const std::uint32_t top = kBarHeight + std::min(suggestions, kSuggestionsMaxHeight);
    // With height 820 and suggestions 200: top 272, height still 748.
    return {0, static_cast<std::int32_t>(top), width, std::max(below, 1u)};
}

webview::Rect ui_rect(const Geometry& geometry, std::uint32_t panel_width, std::uint32_t active_tab,
                      std::uint32_t suggestions) {
    const bool bar_only = panel_width == 0 && active_tab != 0;
    const std::uint32_t bar = kBarHeight + std::min(suggestions, kSuggestionsMaxHeight);
    return {0, 0, geometry.width, bar_only ? bar : full_height(geometry)};
}

}  // namespace veska::host
