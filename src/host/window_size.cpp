#include "host/window_size.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace veska::host {

platform::Size window_size(std::string_view stored, std::optional<platform::Size> screen) {
    const auto json = nlohmann::json::parse(stored, nullptr, false);
    if (!json.is_object())
        return kDefaultWindowSize;
    const auto width = json.find("width");
    const auto height = json.find("height");
    if (width == json.end() || height == json.end() || !width->is_number_unsigned() ||
        !height->is_number_unsigned()) {
        return kDefaultWindowSize;
    }
    const auto bound = [](std::uint64_t value, std::uint32_t room, std::uint32_t minimum) {
        // The screen first: a window larger than the room it gets would be partly off screen.
        // The minimum still holds on a screen smaller than it.
        return static_cast<std::uint32_t>(
            std::max<std::uint64_t>(std::min<std::uint64_t>(value, room), minimum));
    };
    const platform::Size room = screen ? *screen : platform::Size{UINT32_MAX, UINT32_MAX};
    return {bound(width->get<std::uint64_t>(), room.width, kMinimumWindowSize.width),
            bound(height->get<std::uint64_t>(), room.height, kMinimumWindowSize.height)};
}

std::string window_size_text(platform::Size size) {
    return "{\"width\":" + std::to_string(size.width) +
           ",\"height\":" + std::to_string(size.height) + "}";
}

}  // namespace veska::host
