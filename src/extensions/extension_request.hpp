#pragma once
// Extension requests of the UI page ("ext", "install", "removeext") over a view's profile.

#include <string>
#include <string_view>

#include "contract/event_loop.hpp"
#include "contract/status.hpp"
#include "contract/webview.hpp"

namespace veska::extensions {

// Runs one request on the given view. Returns an error when the profile cannot be reached or a
// listing or an installation cannot be started; later results arrive as host events ("items 0 …",
// "notice 0 …", "ext") through the proxy.
Status handle_extension_request(webview::WebView& view, std::string_view word, std::string rest,
                                const platform::EventProxy& proxy, platform::Desktop& desktop);

}  // namespace veska::extensions
