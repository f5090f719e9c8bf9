#pragma once
// The options object CreateCoreWebView2EnvironmentWithOptions reads: browser arguments, the
// user's interface language, the browser version the SDK targets, and browser extensions. Our
// own: the SDK's class needs WRL's implements.h, which mingw-w64 lacks.

#include <string>

#include "backends/webview2/com.hpp"

namespace veska::webview2 {

ComPtr<ICoreWebView2EnvironmentOptions> environment_options(std::wstring arguments,
                                                            std::wstring language, bool extensions);

// The user's interface language as a BCP 47 tag ("de-DE"); empty when Windows names none.
std::wstring interface_language();

}  // namespace veska::webview2
