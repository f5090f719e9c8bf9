/*
 * Starts the WebView2 runtime through the loader DLL and makes its asynchronous creation look
 * synchronous. create_environment fetches the entry point, starts the creation with the options
 * and handles messages until the completion handler has filled a shared record or the time is up.
 * A missing DLL, a refused start, a timeout and a failed result each give their own error text.
 */
#include "backends/webview2/view/environment.hpp"

#include "backends/webview2/view/environment_options.hpp"
#include "backends/webview2/view/wait.hpp"

namespace veska::webview2 {
namespace {

using CreateWithOptions =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// WebView2Loader.dll from the program's own folder only (never the working folder's), loaded
// once. Only the SDK's headers go into the build; the loader comes with the program.
CreateWithOptions loader_entry() {
    // The initialiser runs once, even if several threads arrive together. A failure is kept too:
    // the entry then stays null for the rest of the process.
    static const CreateWithOptions entry = [] {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // 0 means the call failed, and MAX_PATH means the path was cut off.
        if (length == 0 || length == MAX_PATH)
            return CreateWithOptions{};
        std::wstring folder(path, length);
        // Keeps the separator: in "C:\App\x.exe" the last one is at index 6, so 7 characters
        // remain, "C:\App\".
        folder.resize(folder.find_last_of(L"\\/") + 1);
        HMODULE loader = LoadLibraryW((folder + L"WebView2Loader.dll").c_str());
        if (!loader)
            return CreateWithOptions{};
        return reinterpret_cast<CreateWithOptions>(reinterpret_cast<void*>(
            GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    }();
    return entry;
}

}  // namespace

Expected<std::shared_ptr<Environment>> create_environment(const std::string& user_data_folder,
                                                          bool extensions) {
    const auto entry = loader_entry();
    if (!entry)
        return Error{kNotSupported.code, "WebView2Loader.dll is missing beside the program"};
    struct Completion {
        bool done = false;
        HRESULT result = E_FAIL;
        ComPtr<ICoreWebView2Environment> environment;
    };
    // Shared with the handler, since the runtime may still call it after a timeout has ended this
    // function and its locals.
    auto completion = std::make_shared<Completion>();
    auto done = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [completion](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            completion->done = true;
            completion->result = result;
            completion->environment = environment;
            return S_OK;
        });
    const auto options = environment_options(kBrowserArguments, interface_language(), extensions);
    const HRESULT started =
        entry(nullptr, wide(user_data_folder).c_str(), options.Get(), done.Get());
    if (FAILED(started))
        return com_error(started, "no WebView2 runtime");
    // The completion arrives through this thread's message queue, so a wait that handled no
    // messages would never see done become true.
    if (!run_messages_until([&] { return completion->done; }, kCreationTimeoutMs))
        return Error{kFailed.code, "the WebView2 runtime did not answer"};
    if (FAILED(completion->result) || !completion->environment)
        return com_error(FAILED(completion->result) ? completion->result : E_FAIL,
                         "no WebView2 environment");
    return std::make_shared<Environment>(std::move(completion->environment), user_data_folder);
}

}  // namespace veska::webview2
