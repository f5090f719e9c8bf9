/*
 * Turns a cairo icon surface into PNG bytes held in a string. The icon is checked, drawn onto a
 * fresh surface no larger than the size limit, and encoded from there through a callback that
 * collects the output.
 */
#include "backends/webkitgtk/view/favicon.hpp"

#include <algorithm>
#include <memory>

namespace veska::webkitgtk {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Cairo hands over the PNG in pieces, so each call adds to the string.
cairo_status_t append(void* out, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string favicon_png(cairo_surface_t* icon) {
    // WebKit's icons are image surfaces; only they tell their size.
    if (!icon || cairo_surface_status(icon) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(icon) != CAIRO_SURFACE_TYPE_IMAGE) {
        return {};
    }
    const int width = cairo_image_surface_get_width(icon);
    const int height = cairo_image_surface_get_height(icon);
    if (width <= 0 || height <= 0)
        return {};
    // Icons are never enlarged: 64 by 64 becomes 32 by 32 at scale 0.5, while 16 by 16 stays as it
    // is.
    const int target_width = std::min(width, kFaviconSize);
    const int target_height = std::min(height, kFaviconSize);
    Surface scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, target_width, target_height),
                   &cairo_surface_destroy);
    Context cr(cairo_create(scaled.get()), &cairo_destroy);
    cairo_scale(cr.get(), static_cast<double>(target_width) / width,
                static_cast<double>(target_height) / height);
    // Cairo fixes the source to the scale in force now, so the scaling has to come first.
    cairo_set_source_surface(cr.get(), icon, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_paint(cr.get());
    cr.reset();
    std::string png;
    // A surface that could not be created reports its error here; bytes already collected are
    // dropped.
    if (cairo_surface_write_to_png_stream(scaled.get(), &append, &png) != CAIRO_STATUS_SUCCESS)
        return {};
    return png;
}

}  // namespace veska::webkitgtk
