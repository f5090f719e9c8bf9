#pragma once
// The contract's extension profile over the component's own: ICoreWebView2Profile7 of the tab
// context's profile (AddBrowserExtension, GetBrowserExtensions, and Remove on each extension).

#include <memory>

#include "backends/webview2/com.hpp"
#include "contract/webview.hpp"

namespace veska::webview2 {

// The profile of view, or the component's error when it has none with extensions
// (ICoreWebView2_13, get_Profile, ICoreWebView2Profile7).
Expected<std::shared_ptr<webview::Profile>> extension_profile(const ComPtr<ICoreWebView2>& view);

}  // namespace veska::webview2
