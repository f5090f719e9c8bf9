/*
 * Asks the Windows shell for folders and dialogs on the host's behalf and turns its wide strings
 * into UTF-8. The folder picker and the message box take the loop's current main window as their
 * owner, so they are modal over it, or have no owner while there is none. In the picker, a
 * cancelled dialog and a failed call look the same to the caller: an empty optional.
 */
#include "backends/webview2/app/desktop.hpp"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "backends/webview2/app/event_loop.hpp"
#include "backends/webview2/app/main_window.hpp"
#include "backends/webview2/com.hpp"

namespace veska::webview2 {
namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(result) && path)
        folder = utf8(path);
    // The shell hands the path over to the caller, who frees it whether the call succeeded or not;
    // CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}

HWND owner_of(Win32EventLoop& loop) {
    auto* window = loop.main_window();
    return window ? window->hwnd() : nullptr;
}

}  // namespace

std::string downloads_folder() {
    return known_folder(FOLDERID_Downloads).value_or(std::string());
}

std::optional<std::string> local_app_data_folder() {
    return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::string> Win32Desktop::pick_folder(std::string_view title) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Adding to the options just read keeps the dialog's defaults. FOS_FORCEFILESYSTEM limits the
    // choice to items with a real path, which SIGDN_FILESYSPATH below needs.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(wide(title).c_str());
    if (FAILED(dialog->Show(owner_of(loop_))))
        return std::nullopt;  // cancelled, or no dialog
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item)))
        return std::nullopt;
    PWSTR path = nullptr;
    std::optional<std::string> folder;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path)
        folder = utf8(path);
    CoTaskMemFree(path);
    return folder;
}

Status Win32Desktop::open_downloads_folder() {
    const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", L"explorer.exe", L"shell:Downloads", nullptr, SW_SHOWNORMAL));
    // The returned handle is really a number: above 32 means started, while 2, for example, means
    // file not found and gives kFailed.
    if (started <= 32)
        return kFailed;
    return {};
}

void Win32Desktop::show_message(std::string_view text) {
    MessageBoxW(owner_of(loop_), wide(text).c_str(), L"Veska", MB_OK | MB_ICONINFORMATION);
}

}  // namespace veska::webview2
