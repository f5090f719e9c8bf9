#pragma once
// A page in fullscreen covers the whole window and could draw a chrome and an address bar of
// its own there. Each time a page enters fullscreen the browser says over it, for a few seconds,
// that this is fullscreen and how to leave it, as other browsers do. Escape leaves it.

#include <string_view>

namespace veska::webview {

inline constexpr std::string_view kFullscreenNotice = "Vollbild – zum Beenden Esc drücken";
inline constexpr unsigned kFullscreenNoticeMs = 4000;

}  // namespace veska::webview
