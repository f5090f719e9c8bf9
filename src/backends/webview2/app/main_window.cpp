/*
 * Creates the top-level window, keeps its size right across monitor DPI and page fullscreen, and
 * reports what happens to it to the shared queue. Messages enter through the static on_message(),
 * which finds the object by a pointer stored at WM_NCCREATE and passes them to handle(). Resizing,
 * DPI changes and the close button only push events there, so the host's handler runs later from
 * the loop and not inside the window procedure.
 */
#include "backends/webview2/app/main_window.hpp"

#include <algorithm>
#include <cmath>

#include "backends/webview2/app/event_loop.hpp"
#include "backends/webview2/com.hpp"

namespace veska::webview2 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr COLORREF kBackground = RGB(0x1F, 0x1F, 0x22);

// Windows takes 96 DPI as scale 1: 800 logical pixels at 144 DPI are 800 × 144 / 96 = 1200
// physical ones, rounded to the nearest.
int physical(std::uint32_t logical, UINT dpi) {
    return static_cast<int>(std::lround(static_cast<double>(logical) * dpi / 96.0));
}

// The outer size of a window whose client area is width × height logical pixels at dpi.
SIZE outer_size(std::uint32_t width, std::uint32_t height, UINT dpi) {
    RECT rect{0, 0, physical(width, dpi), physical(height, dpi)};
    AdjustWindowRectExForDpi(&rect, kStyle, FALSE, 0, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

UINT MainWindow::present_message() {
    // Windows gives the same number to each program that registers this string, so a second start
    // and the running window agree on the message without a fixed value.
    static const UINT message = RegisterWindowMessageW(L"Veska.Present");
    return message;
}

Expected<std::unique_ptr<MainWindow>> MainWindow::create(
    const platform::WindowAttributes& attributes, const std::wstring& class_name,
    std::shared_ptr<EventQueue> queue, Win32EventLoop* loop) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &MainWindow::on_message;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.hbrBackground = CreateSolidBrush(kBackground);
    window_class.lpszClassName = class_name.c_str();
    // A class that an earlier call registered under this name serves again; any other failure ends
    // the creation.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return com_error(HRESULT_FROM_WIN32(GetLastError()), "no window class");

    std::unique_ptr<MainWindow> self(new MainWindow(std::move(queue), loop));
    // Set before the window is created, because handle() reads the minimum size from here as soon
    // as a WM_GETMINMAXINFO reaches it.
    self->attributes_ = attributes;
    const UINT system_dpi = GetDpiForSystem();
    // CW_USEDEFAULT leaves the place to Windows, so the monitor is not known yet and the system's
    // DPI has to do for the first size.
    const SIZE size = outer_size(attributes.width, attributes.height, system_dpi);
    self->window_ = CreateWindowExW(0, class_name.c_str(), wide(attributes.title).c_str(), kStyle,
                                    CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr,
                                    nullptr, instance, self.get());
    if (!self->window_)
        return com_error(HRESULT_FROM_WIN32(GetLastError()), "no window");
    // The monitor the window opened on may have another DPI than the system's.
    const UINT dpi = GetDpiForWindow(self->window_);
    if (dpi != system_dpi) {
        const SIZE scaled = outer_size(attributes.width, attributes.height, dpi);
        SetWindowPos(self->window_, nullptr, 0, 0, scaled.cx, scaled.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(self->window_, SW_SHOWDEFAULT);
    UpdateWindow(self->window_);
    return self;
}

MainWindow::~MainWindow() {
    if (loop_)
        loop_->forget_window(this);
    if (window_) {
        // With the pointer cleared, the messages that DestroyWindow sends go to DefWindowProcW and
        // not to an object that is being destroyed.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

platform::ClientSize MainWindow::client_size() const {
    RECT rect{};
    GetClientRect(window_, &rect);
    return {static_cast<std::uint32_t>(std::max<LONG>(rect.right - rect.left, 0)),
            static_cast<std::uint32_t>(std::max<LONG>(rect.bottom - rect.top, 0))};
}

platform::ClientSize MainWindow::restored_size() const {
    if (!fullscreen_ && !IsZoomed(window_) && !IsIconic(window_))
        return client_size();
    // restored_ is empty until a WM_SIZE with SIZE_RESTORED has come outside fullscreen; until
    // then the current client size stands in.
    return restored_ ? *restored_ : client_size();
}

double MainWindow::scale_factor() const {
    const UINT dpi = GetDpiForWindow(window_);
    return dpi == 0 ? 1.0 : dpi / 96.0;
}

void MainWindow::report_input() {
    queue_->push({platform::Event::Kind::Input, {}});
}

void MainWindow::set_focus_target(const void* owner, std::function<void()> focus) {
    focus_owner_ = owner;
    focus_ = std::move(focus);
}

void MainWindow::clear_focus_target(const void* owner) {
    // A view that goes after another one has taken the focus must not remove the other's callback.
    if (focus_owner_ != owner)
        return;
    focus_owner_ = nullptr;
    focus_ = nullptr;
}

void MainWindow::set_fullscreen(bool fullscreen) {
    if (fullscreen == fullscreen_)
        return;
    if (fullscreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        placement_.length = sizeof(placement_);
        // Both queries come before any change, so a failure leaves the window with its frame and
        // fullscreen_ false.
        if (!GetWindowPlacement(window_, &placement_) ||
            !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        // Set before the window changes: SetWindowPos sends WM_SIZE before it returns, and
        // handle() would otherwise store the monitor's size in restored_.
        fullscreen_ = true;
        // This replaces the whole style, so WS_VISIBLE has to be given again for a window that is
        // already shown. Of kStyle only WS_CLIPCHILDREN remains.
        SetWindowLongPtrW(window_, GWL_STYLE,
                          (kStyle & ~WS_OVERLAPPEDWINDOW) | WS_POPUP | WS_VISIBLE);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        return;
    }
    // Cleared first, so that the WM_SIZE of the restored placement is recorded in restored_ again.
    fullscreen_ = false;
    SetWindowLongPtrW(window_, GWL_STYLE, kStyle | WS_VISIBLE);
    // The saved placement holds the show state as well as the normal rectangle, so a window that
    // was maximized before fullscreen is maximized again.
    SetWindowPlacement(window_, &placement_);
    // Moves and resizes nothing: SWP_FRAMECHANGED makes Windows recalculate the frame, which a
    // change of style alone does not do.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void MainWindow::present() {
    if (IsIconic(window_))
        ShowWindow(window_, SW_RESTORE);
    SetForegroundWindow(window_);
}

LRESULT CALLBACK MainWindow::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        // CreateWindowExW has not returned yet, but handle() already needs the handle for the
        // messages that follow during creation.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // There is no object before WM_NCCREATE, nor after the destructor has cleared the pointer.
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // Registration returns 0 when it fails, and 0 is also WM_NULL; without the second test such a
    // message would bring the window to the front.
    if (message == present_message() && present_message() != 0) {
        present();
        return 0;
    }
    switch (message) {
        case WM_GETMINMAXINFO: {
            // The tracking size includes the frame, hence the outer size. It is worked out for
            // each message, so it follows the window to a monitor with another DPI.
            const SIZE minimum =
                outer_size(attributes_.min_width, attributes_.min_height, GetDpiForWindow(window_));
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize = {minimum.cx, minimum.cy};
            return 0;
        }
        case WM_SIZE:
            // Maximized, minimized and fullscreen sizes are left out, so restored_size() can still
            // give the last normal one.
            if (wparam == SIZE_RESTORED && !fullscreen_)
                restored_ = platform::ClientSize{LOWORD(lparam), HIWORD(lparam)};
            queue_->push({platform::Event::Kind::Resized, {}});
            return 0;
        case WM_DPICHANGED: {
            // The size Windows suggests keeps the logical size on the new monitor.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            queue_->push({platform::Event::Kind::ScaleFactorChanged, {}});
            return 0;
        }
        case WM_SETFOCUS:
            // Activating the window gives it the focus; the view that had it takes it back.
            if (focus_)
                focus_();
            return 0;
        case WM_CLOSE:
            // The host decides; the window stays until the program ends.
            queue_->push({platform::Event::Kind::CloseRequested, {}});
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace veska::webview2
