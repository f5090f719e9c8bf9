#include "backends/webview2/app/single_instance.hpp"

#include "backends/webview2/app/main_window.hpp"
#include "backends/webview2/com.hpp"
#include "host/instance_id.hpp"

namespace veska::webview2 {

SingleInstance::SingleInstance(const std::filesystem::path& data_folder) {
    const auto id = wide(host::application_id(data_folder));
    window_class_ = L"Veska." + id;
    // Local\: one per session, as a user's programs are.
    mutex_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + id).c_str());
    if (!mutex_ || GetLastError() != ERROR_ALREADY_EXISTS)
        return;
    HWND running = FindWindowW(window_class_.c_str(), nullptr);
    if (!running)
        return;
    // This start was the user's, so it may hand the foreground on to the running program.
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    AllowSetForegroundWindow(process);
    PostMessageW(running, MainWindow::present_message(), 0, 0);
    handed_over_ = true;
}

SingleInstance::~SingleInstance() {
    if (mutex_)
        CloseHandle(mutex_);
}

}  // namespace veska::webview2
