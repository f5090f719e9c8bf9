#pragma once
// What the UI process says to a tab's web process about its memory level. Shared by both
// sides (webprocess/memory_extension.cpp); plain constants only.

namespace veska::webkitgtk::memory_level {

// UI process to one page, no parameters: the page is hidden at the low memory level. Its web
// process drops what WebKit can rebuild, collects its JavaScript heap and returns freed heap to
// the system; nothing of the page is unloaded.
inline constexpr char kLowMessage[] = "memory-low";

}  // namespace veska::webkitgtk::memory_level
