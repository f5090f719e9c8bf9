#pragma once
// Why a navigation failed, from the component's WebErrorStatus to the reasons the error page
// names (webview/pages/notice_pages.hpp).

#include "backends/webview2/com.hpp"
#include "webview/pages/notice_pages.hpp"

namespace veska::webview2 {

webview::LoadFailure load_failure(COREWEBVIEW2_WEB_ERROR_STATUS status);

}  // namespace veska::webview2
