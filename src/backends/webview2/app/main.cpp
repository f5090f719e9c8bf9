// veska.exe: Win32, the WebView2 views and the portable host's start-up and loop, one program
// per data folder. No command-line argument is read.

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "backends/webview2/app/desktop.hpp"
#include "backends/webview2/app/event_loop.hpp"
#include "backends/webview2/app/single_instance.hpp"
#include "backends/webview2/com.hpp"
#include "backends/webview2/view/view_factory.hpp"
#include "host/startup.hpp"

namespace {

// LOCALAPPDATA as the environment gives it, else the shell's folder of that name.
std::optional<std::string> local_app_data() {
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size > 1) {
        std::wstring value(size, L'\0');
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size);
        value.resize(length);
        return veska::webview2::utf8(value);
    }
    return veska::webview2::local_app_data_folder();
}

}  // namespace

int main() {
    // Views and window are laid out in physical pixels at each monitor's own DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // WebView2 runs in a single-threaded apartment.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        std::fprintf(stderr, "veska: COM cannot be started\n");
        return veska::host::kExitStartupFailed;
    }
    const auto local = local_app_data();
    std::optional<veska::webview2::SingleInstance> instance;
    std::wstring window_class = L"Veska";
    if (local) {
        // A second start on the same data folder brings the running window to the front.
        instance.emplace(veska::host::data_folder(*local));
        if (instance->handed_over())
            return 0;
        window_class = instance->window_class();
    }
    int status = 0;
    {
        veska::webview2::Win32EventLoop loop(window_class);
        veska::webview2::WebViewFactory views;
        veska::webview2::Win32Desktop desktop(loop);
        status = veska::host::run(loop, views, desktop, local);
    }
    CoUninitialize();
    return status;
}
