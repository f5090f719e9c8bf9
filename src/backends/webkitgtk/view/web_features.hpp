#pragma once
// Web platform features WebKitGTK ships switched off that pages and extensions count on, as
// Chromium and Firefox have them: requestIdleCallback. Every view's settings go through here
// (tab views, the chrome, extension backgrounds).

#include <webkit2/webkit2.h>

namespace veska::webkitgtk {

void enable_web_features(WebKitSettings* settings);

}  // namespace veska::webkitgtk
