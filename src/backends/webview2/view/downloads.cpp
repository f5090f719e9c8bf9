/*
 * Takes the file name from the path the component proposes, makes it safe and unique in the
 * Downloads folder, and sets the result as the download's target.
 */
#include "backends/webview2/view/downloads.hpp"

#include <string>

#include "backends/webview2/app/desktop.hpp"
#include "webview/pages/download_names.hpp"

namespace veska::webview2 {

HRESULT place_download(ICoreWebView2DownloadStartingEventArgs* args) {
    if (!args)
        return S_OK;
    CoString proposed;
    HRESULT result = args->get_ResultFilePath(proposed.out());
    if (FAILED(result))
        return result;
    const std::wstring path = proposed.get() ? proposed.get() : L"";
    const auto slash = path.find_last_of(L"\\/");
    // "C:\a\b.pdf" gives "b.pdf"; a path without a separator is taken whole.
    const auto name = utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
    const auto folder = downloads_folder();
    // Without a Downloads folder the component's proposed path stays.
    if (!folder.empty()) {
        const auto target =
            webview::unique_path(folder, webview::safe_file_name(name), ".crdownload");
        if (FAILED(result = args->put_ResultFilePath(wide(target).c_str())))
            return result;
    }
    return args->put_Handled(TRUE);
}

}  // namespace veska::webview2
