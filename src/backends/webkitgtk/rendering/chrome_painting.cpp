#include "backends/webkitgtk/rendering/chrome_painting.hpp"

#include "backends/webkitgtk/rendering/rendering_mode.hpp"

namespace veska::webkitgtk {
namespace {

void set_policy(WebKitWebView* view, WebKitHardwareAccelerationPolicy policy) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view), policy);
}

}  // namespace

void ChromePainting::chrome_made(WebKitWebView* chrome) {
    software_chrome_ = chrome;
    set_policy(chrome, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void ChromePainting::view_shown(WebKitWebView* view) {
    // Where every view paints in software, a view shown is no reason.
    if (rendering() != Rendering::Software)
        composite_chrome_below(view);
}

void ChromePainting::fullscreen_entered(WebKitWebView* view) {
    if (rendering() != Rendering::Software)
        return;
    set_policy(view, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    composite_chrome_below(view);
}

void ChromePainting::view_gone(WebKitWebView* view) {
    if (view == software_chrome_)
        software_chrome_ = nullptr;
}

void ChromePainting::composite_chrome_below(WebKitWebView* view) {
    if (!software_chrome_ || view == software_chrome_)
        return;
    set_policy(software_chrome_, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    software_chrome_ = nullptr;
}

}  // namespace veska::webkitgtk
