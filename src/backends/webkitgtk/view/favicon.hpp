#pragma once
// A site's icon as WebKit gives it (a cairo surface from the tab context's favicon database) as
// the bytes of a PNG image for the chrome.

#include <cairo.h>

#include <string>

namespace veska::webkitgtk {

// Icons larger than this are scaled down to it: the tab strip draws 16 logical pixels, twice
// that on a HiDPI screen, and every byte travels to the chrome in a page call.
inline constexpr int kFaviconSize = 32;

// The PNG bytes of the icon; empty for no icon, one of no size, or one cairo cannot read.
std::string favicon_png(cairo_surface_t* icon);

}  // namespace veska::webkitgtk
