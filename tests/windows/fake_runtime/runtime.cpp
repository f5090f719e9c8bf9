// Records, later tasks and the loader's entry point of the simulated runtime.

#include <cstdio>
#include <deque>

#include "environment.hpp"

namespace fake {
namespace {

constexpr UINT kTaskMessage = WM_APP + 7;
// Each later() call adds one task here and posts one kTaskMessage, so messages and tasks pair up,
// first in, first out. Nothing locks the deque, so callers belong on the thread that owns the task
// window.
std::deque<std::function<void()>> tasks;

LRESULT CALLBACK on_task(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kTaskMessage) {
        if (!tasks.empty()) {
            // The task leaves the queue before it runs: it may call later() itself or pump
            // messages, and a nested on_task must then find the next task, not this one again.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND task_window() {
    // Created once, by the first caller. Windows delivers a window's messages on the thread that
    // created it, so that thread has to pump messages for any task to run.
    static HWND window = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &on_task;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"FakeWebView2.Tasks";
        RegisterClassExW(&window_class);
        return CreateWindowExW(0, L"FakeWebView2.Tasks", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }();
    return window;
}

std::string environment_text(const wchar_t* name) {
    wchar_t value[2048] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 2048);
    // For a value that does not fit, the call returns the size needed, which is over 2047. Unset,
    // empty and overlong values thus all end as an empty string.
    return length > 0 && length < 2048 ? narrow(value) : std::string();
}

int next_environment = 0;

}  // namespace

std::string narrow(const wchar_t* text) {
    if (!text || !*text)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    // The -1 above makes the length count the terminator: "ab" gives 3, and the last byte is cut
    // off to leave 2.
    out.resize(static_cast<std::size_t>(length - 1));
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Backslashes are doubled so that a newline, written as \n, stays distinct from a real
        // backslash followed by an n, written as \\n.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void record(const std::string& line) {
    // Read at the first call and kept for the process. Without a path nothing is recorded.
    static const std::string path = environment_text(L"VESKA_FAKE_RUNTIME_LOG");
    if (path.empty())
        return;
    const std::wstring wide = widen(path);
    // Opened and closed for each line, so the line has left the C library's buffer when record()
    // returns. Binary mode keeps the line end a single byte.
    FILE* file = _wfopen(wide.c_str(), L"ab");
    if (!file)
        return;
    const std::string text = std::to_string(GetCurrentProcessId()) + " " + escaped(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

LPWSTR co_copy(const std::wstring& text) {
    // One more character for the terminator. The receiver frees the copy with CoTaskMemFree; a
    // failed allocation gives null.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy)
        wcscpy(copy, text.c_str());
    return copy;
}

void later(std::function<void()> task) {
    tasks.push_back(std::move(task));
    PostMessageW(task_window(), kTaskMessage, 0, 0);
}

}  // namespace fake

namespace {

std::string option_text(
    ICoreWebView2EnvironmentOptions* options,
    HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR value = nullptr;
    // "-" stands for missing options or a failing getter. A getter that succeeds with a null or
    // empty string gives an empty text instead.
    if (!options || FAILED((options->*get)(&value)))
        return "-";
    std::string text = fake::narrow(value);
    CoTaskMemFree(value);
    return text;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    if (!done)
        return E_POINTER;
    BOOL extensions = FALSE;
    ICoreWebView2EnvironmentOptions6* sixth = nullptr;
    if (options && SUCCEEDED(options->QueryInterface(__uuidof(ICoreWebView2EnvironmentOptions6),
                                                     reinterpret_cast<void**>(&sixth)))) {
        sixth->get_AreBrowserExtensionsEnabled(&extensions);
        sixth->Release();
    }
    const int number = ++fake::next_environment;
    const std::string folder = fake::narrow(user_data_folder);
    fake::record(
        "environment " + std::to_string(number) + " folder=" + folder +
        " browser=" + (browser_folder ? fake::narrow(browser_folder) : "-") +
        " extensions=" + (extensions ? "1" : "0") + " language=" +
        option_text(options, &ICoreWebView2EnvironmentOptions::get_Language) + " version=" +
        option_text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion) +
        " arguments=" +
        option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments));
    fake::start_commands();
    done->AddRef();
    auto* environment = fake::make<fake::Environment>(number, folder);
    // The handler runs from the message queue, after S_OK has been returned. Both references are
    // dropped once Invoke is back, so a handler that keeps the environment must AddRef it.
    fake::later([done, environment] {
        done->Invoke(S_OK, environment);
        environment->Release();
        done->Release();
    });
    return S_OK;
}
