#pragma once
// The window's size across runs: stored in the data folder as {"width":W,"height":H} (logical
// pixels) whenever it changes, read at start before the window is made.

#include <optional>
#include <string>
#include <string_view>

#include "contract/event_loop.hpp"

namespace veska::host {

inline constexpr platform::Size kDefaultWindowSize{1200, 820};
inline constexpr platform::Size kMinimumWindowSize{540, 360};

// The size to open with: the stored one, at most the screen's room and at least the minimum;
// the default when nothing usable is stored.
platform::Size window_size(std::string_view stored, std::optional<platform::Size> screen);

// The stored text of a size.
std::string window_size_text(platform::Size size);

}  // namespace veska::host
