/*
 * Reads an extension's manifest JSON into the state of its toolbar action, changes that state call
 * by call, and computes where the action's popup fits in the window. The constructor takes the
 * defaults from the manifest, with extension_pages supplying the popup and options paths. After
 * that, apply parses one call's JSON argument, reads or sets the matching member and reports a
 * value, an error or a change. page_json turns the same members into the text the page draws from.
 * Nothing here opens files: an icon given by path is handed back to the caller, who reads it.
 * popup_size and popup_place are pure arithmetic and touch none of this state.
 */
#include "extensions/runtime/action_state.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace veska::extensions {

using nlohmann::json;

namespace {

// The replace handler matters because names and titles may hold bytes that are not UTF-8: the
// default handler would throw on them, this one writes U+FFFD instead.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Strips every leading slash, so "//popup.html" becomes "popup.html". Joined to a folder, a path
// that kept its slash would count as absolute and replace the folder.
std::string relative(std::string path) {
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    return path;
}

// A missing key and a value of another type both give an empty string, which callers treat as "not
// set".
std::string text_of(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The result points into the given manifest, so it is valid only while that object lives. An
// "action" that is not an object is passed over and "browser_action" is still tried.
const json* action_of(const json& manifest) {
    for (const char* key : {"action", "browser_action"}) {
        const auto found = manifest.find(key);
        if (found != manifest.end() && found->is_object())
            return &*found;
    }
    return nullptr;
}

// The icon of a default_icon value: a path, or sizes to paths; the smallest at least 32
// pixels, else the largest.
std::string icon_of(const json& icon) {
    if (icon.is_string())
        return relative(icon.get<std::string>());
    if (!icon.is_object())
        return {};
    std::string best;
    long best_size = -1;
    for (const auto& [size_text, path] : icon.items()) {
        if (!path.is_string())
            continue;
        const long size = std::strtol(size_text.c_str(), nullptr, 10);
        // The first path is taken whatever its size; after that, anything larger wins while the
        // best is below 32, and from then on only a smaller size that is still at least 32. Keys
        // come in text order: for "128", "16", "48" the best goes 128, stays 128, then becomes 48.
        // With just "16" and "24" it ends at 24.
        const bool better = best_size < 0 || (best_size < 32 && size > best_size) ||
                            (size >= 32 && size < best_size);
        if (better) {
            best_size = size;
            best = relative(path.get<std::string>());
        }
    }
    return best;
}

// "#rgb", "#rrggbb", "#rrggbbaa" or [r, g, b, a]; nothing for other values.
std::optional<std::vector<int>> color_of(const json& value) {
    // The array form needs exactly four whole numbers from 0 to 255; one bad part rejects the
    // whole colour.
    if (value.is_array() && value.size() == 4) {
        std::vector<int> color;
        for (const auto& part : value) {
            if (!part.is_number_integer() || part.get<int>() < 0 || part.get<int>() > 255)
                return std::nullopt;
            color.push_back(part.get<int>());
        }
        return color;
    }
    if (!value.is_string())
        return std::nullopt;
    const auto text = value.get<std::string>();
    // Checking every digit here lets the conversion below go without error handling, since strtol
    // would quietly stop at a bad character.
    if (text.empty() || text.front() != '#' ||
        !std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    const auto digits = text.substr(1);
    auto hex = [](std::string_view two) {
        return static_cast<int>(std::strtol(std::string(two).c_str(), nullptr, 16));
    };
    // Each short digit is doubled and the colour is opaque: "#f80" becomes "ff", "88", "00", so
    // 255, 136, 0, 255.
    if (digits.size() == 3)
        return std::vector<int>{hex(std::string(2, digits[0])), hex(std::string(2, digits[1])),
                                hex(std::string(2, digits[2])), 255};
    if (digits.size() == 6 || digits.size() == 8)
        return std::vector<int>{hex(digits.substr(0, 2)), hex(digits.substr(2, 2)),
                                hex(digits.substr(4, 2)),
                                digits.size() == 8 ? hex(digits.substr(6, 2)) : 255};
    return std::nullopt;
}

}  // namespace

// Text that does not parse yields a discarded value instead of an exception; that is no object
// either, so both pages stay empty.
ExtensionPages extension_pages(std::string_view manifest_text) {
    const auto manifest = json::parse(manifest_text, nullptr, false);
    ExtensionPages pages;
    if (!manifest.is_object())
        return pages;
    if (const auto* action = action_of(manifest))
        pages.popup = relative(text_of(*action, "default_popup"));
    const auto ui = manifest.find("options_ui");
    if (ui != manifest.end() && ui->is_object())
        pages.options = relative(text_of(*ui, "page"));
    // options_page is consulted only when options_ui gave no usable page, so options_ui wins if
    // both are present.
    if (pages.options.empty())
        pages.options = relative(text_of(manifest, "options_page"));
    return pages;
}

ActionState::ActionState(std::string_view manifest_text, std::string_view extension_name)
    : name_(extension_name) {
    const auto manifest = json::parse(manifest_text, nullptr, false);
    const auto pages = extension_pages(manifest_text);
    // Set before the check for an action, because an extension without a toolbar action can still
    // have an options page.
    options_ = pages.options;
    const json* action = manifest.is_object() ? action_of(manifest) : nullptr;
    if (!action)
        return;
    present_ = true;
    default_title_ = text_of(*action, "default_title");
    title_ = default_title_;
    popup_ = pages.popup;
    if (const auto icon = action->find("default_icon"); icon != action->end())
        default_icon_ = icon_of(*icon);
    // The manifest's general icons stand in when default_icon is absent and also when it is there
    // but yields no path.
    if (default_icon_.empty()) {
        if (const auto icons = manifest.find("icons"); icons != manifest.end())
            default_icon_ = icon_of(*icons);
    }
}

ActionState::Result ActionState::apply(std::string_view operation, std::string_view argument) {
    Result result;
    if (!present_) {
        result.error = "The extension has no action in its manifest.";
        return result;
    }
    // An argument that is not a JSON object counts as an empty one, so getters work without any;
    // setters then see their field as missing.
    auto details = json::parse(argument, nullptr, false);
    if (!details.is_object())
        details = json::object();
    auto field = [&](const char* key) -> const json* {
        const auto found = details.find(key);
        return found == details.end() ? nullptr : &*found;
    };
    // A string is stored; a missing or null field puts back the reset value if null_resets is set;
    // anything else is an error and leaves the target alone. The change flag is worked out before
    // the assignment, as it compares against the old text.
    auto set_text = [&](std::string& target, const char* key, bool null_resets,
                        const std::string& reset) {
        const json* value = field(key);
        if (value && value->is_string()) {
            result.changed = target != value->get<std::string>();
            target = value->get<std::string>();
        } else if (null_resets && (!value || value->is_null())) {
            result.changed = target != reset;
            target = reset;
        } else {
            result.error = std::string("Invalid value for argument '") + key + "'.";
        }
    };
    if (operation == "setTitle") {
        set_text(title_, "title", true, default_title_);
    } else if (operation == "getTitle") {
        // An empty title falls back to the extension's name, as in page_json, so the call and the
        // page agree.
        result.value = dump(title_.empty() ? name_ : title_);
    } else if (operation == "setBadgeText") {
        set_text(badge_, "text", true, std::string());
    } else if (operation == "getBadgeText") {
        result.value = dump(badge_);
    } else if (operation == "setBadgeBackgroundColor") {
        const json* value = field("color");
        const auto color = value ? color_of(*value) : std::nullopt;
        if (!color) {
            result.error = "Veska takes a badge colour as #rrggbb or [r, g, b, a].";
        } else {
            result.changed = color_ != *color;
            color_ = *color;
        }
    } else if (operation == "getBadgeBackgroundColor") {
        // With no colour set, the caller gets this fixed one, while page_json sends null and
        // leaves the choice to the page.
        result.value = dump(color_.empty() ? json::array({214, 190, 255, 255}) : json(color_));
    } else if (operation == "setPopup") {
        const json* value = field("popup");
        if (!value || !value->is_string()) {
            result.error = "Invalid value for argument 'popup'.";
        } else {
            // A full address of the extension's own is taken as its path.
            auto path = value->get<std::string>();
            const auto scheme = path.find("://");
            if (scheme != std::string::npos) {
                const auto slash = path.find('/', scheme + 3);
                path = slash == std::string::npos ? std::string() : path.substr(slash);
            }
            path = relative(path);
            result.changed = popup_ != path;
            popup_ = path;
        }
    } else if (operation == "getPopup") {
        result.value = dump(popup_);  // the caller makes it an address
    } else if (operation == "enable" || operation == "disable") {
        const bool on = operation == "enable";
        result.changed = enabled_ != on;
        enabled_ = on;
    } else if (operation == "isEnabled") {
        result.value = enabled_ ? "true" : "false";
    } else if (operation == "setIcon") {
        const json* path = field("path");
        const json* data = field("imageData");
        // Only a PNG data address is stored directly. Other image data is ignored in favour of a
        // path, if one is given.
        if (data && data->is_string() && data->get<std::string>().starts_with("data:image/png;")) {
            result.changed = icon_ != data->get<std::string>();
            icon_ = data->get<std::string>();
        } else if (path) {
            // The state does not change yet: the caller gets the path, and the icon changes once
            // set_icon receives the loaded image.
            result.icon_path = icon_of(*path);
            if (result.icon_path.empty())
                result.error = "Invalid value for argument 'path'.";
        } else {
            result.error = "Either path or imageData must be given.";
        }
    } else {
        result.error = "Veska has no action." + std::string(operation) + ".";
    }
    if (!result.error.empty())
        result.changed = false;
    return result;
}

// The id is passed in because the state does not hold it. Popup and options go out as booleans, so
// the page learns that they exist but not their paths.
std::string ActionState::page_json(std::string_view id) const {
    json page = {
        {"id", std::string(id)}, {"title", title_.empty() ? name_ : title_},
        {"badge", badge_},       {"color", color_.empty() ? json(nullptr) : json(color_)},
        {"icon", icon_},         {"popup", !popup_.empty()},
        {"enabled", enabled_},   {"options", !options_.empty()},
    };
    return dump(page);
}

// Position 0, 0 is a placeholder, as popup_place reads only width and height. A size of 0 × 0
// becomes 25 × 25, and 1000 × 700 becomes 800 × 600.
webview::Rect popup_size(std::uint32_t width, std::uint32_t height) {
    return {0, 0, std::clamp<std::uint32_t>(width, 25, 800),
            std::clamp<std::uint32_t>(height, 25, 600)};
}

webview::Rect popup_place(const webview::Rect& anchor, const webview::Rect& size,
                          std::uint32_t window_width, std::uint32_t window_height,
                          std::uint32_t bar_height) {
    // The comparison comes first because the subtraction is unsigned: a window shorter than the
    // bar would otherwise wrap to a huge height instead of leaving no room.
    const std::int64_t room_height =
        window_height > bar_height ? static_cast<std::int64_t>(window_height - bar_height) : 0;
    const auto width = std::min<std::int64_t>(size.width, window_width);
    const auto height = std::min<std::int64_t>(size.height, room_height);
    // Signed 64-bit arithmetic lets this go below zero: an anchor at 200 with a popup 300 wide
    // gives -100, which the clamp turns into 0.
    std::int64_t x = static_cast<std::int64_t>(anchor.x) - width;
    std::int64_t y = anchor.y;
    x = std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(0, window_width - width));
    // With a window 600 high, a bar of 40 and a popup 400 high, an anchor at 300 is moved up to
    // 200. The inner max keeps the upper bound from falling below the bar when the window is
    // shorter than it; std::clamp is undefined for crossed bounds.
    y = std::clamp<std::int64_t>(y, bar_height,
                                 std::max<std::int64_t>(bar_height, window_height - height));
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

}  // namespace veska::extensions
