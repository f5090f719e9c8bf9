#include "backends/webkitgtk/rendering/chrome_painting.hpp"

#include "backends/webkitgtk/rendering/rendering_mode.hpp"

namespace veska::webkitgtk {
namespace {

void set_policy(WebKitWebView* view, WebKitHardwareAccelerationPolicy policy) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view), policy);
}

}  // namespace

void ChromePainting::chrome_made(WebKitWebView* chrome) {
    // Where every view paints in software (rendering_mode.hpp), nothing is mixed: the chrome
    // stays in software for the run.
    software_chrome_ = rendering() == Rendering::Software ? nullptr : chrome;
    set_policy(chrome, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void ChromePainting::view_shown(WebKitWebView* view) {
    if (!software_chrome_ || view == software_chrome_)
        return;
    set_policy(software_chrome_, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    software_chrome_ = nullptr;
}

void ChromePainting::view_gone(WebKitWebView* view) {
    if (view == software_chrome_)
        software_chrome_ = nullptr;
}

}  // namespace veska::webkitgtk
