#pragma once
// Where a view's downloads go: the user's Downloads folder, under the name the component
// proposes made safe, beside the files already there (an existing file, or a download of
// Chromium's still being written as "<name>.crdownload", is never overwritten). The download
// runs without the component's own download UI; `downloads` opens its list.

#include "backends/webview2/com.hpp"

namespace veska::webview2 {

HRESULT place_download(ICoreWebView2DownloadStartingEventArgs* args);

}  // namespace veska::webview2
