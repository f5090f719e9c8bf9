/*
 * Switches on the listed WebKit features by comparing their identifiers with everything the
 * running library offers.
 */
#include "backends/webkitgtk/view/web_features.hpp"

namespace veska::webkitgtk {

namespace {

// WebKit's identifiers of the features (webkit_settings_get_all_features).
constexpr const char* kFeatures[] = {"RequestIdleCallback"};

}  // namespace

void enable_web_features(WebKitSettings* settings) {
    WebKitFeatureList* all = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(all, i);
        for (const char* wanted : kFeatures) {
            // An identifier the library does not know matches nothing and is skipped without an
            // error.
            if (g_str_equal(webkit_feature_get_identifier(feature), wanted))
                webkit_settings_set_feature_enabled(settings, feature, TRUE);
        }
    }
    // The list owns its features, so it is released after the last use.
    webkit_feature_list_unref(all);
}

}  // namespace veska::webkitgtk
