/*
 * Creates and runs the Win32 child windows behind one view: a host window and, inside it, a cover
 * made the first time it is asked for. Both window procedures find their ViewHost through
 * GWLP_USERDATA, which is set only after creation, so messages sent while a window is being
 * created get default handling. A resize of the host comes back as WM_SIZE and refits the cover.
 * The MainWindow is held by reference and must outlive the ViewHost.
 */
#include "backends/webview2/view/view_host.hpp"

#include "backends/webview2/app/main_window.hpp"
#include "backends/webview2/com.hpp"

namespace veska::webview2 {
namespace {

constexpr wchar_t kHostClass[] = L"Veska.View";
constexpr wchar_t kCoverClass[] = L"Veska.Cover";
constexpr COLORREF kDark = RGB(0x1F, 0x1F, 0x22);
constexpr COLORREF kText = RGB(0xE6, 0xE6, 0xEA);

void register_class(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = CreateSolidBrush(kDark);
    window_class.lpszClassName = name;
    RegisterClassExW(&window_class);  // once; later calls fail harmlessly
}

}  // namespace

Expected<std::unique_ptr<ViewHost>> ViewHost::create(MainWindow& window, const RECT& bounds,
                                                     bool visible) {
    register_class(kHostClass, &ViewHost::on_host_message);
    std::unique_ptr<ViewHost> self(new ViewHost(window));
    // WS_CLIPCHILDREN keeps the host's background brush from painting over the windows inside it;
    // WS_CLIPSIBLINGS does the same between overlapping views.
    const DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
    self->window_ = CreateWindowExW(0, kHostClass, L"", style, bounds.left, bounds.top,
                                    bounds.right - bounds.left, bounds.bottom - bounds.top,
                                    window.hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!self->window_)
        return com_error(HRESULT_FROM_WIN32(GetLastError()), "no child window for the view");
    // The unique_ptr moves to the caller, but the object keeps its address, so this pointer holds
    // until the destructor clears it.
    SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
    // Above its siblings: the newest view lies on top.
    SetWindowPos(self->window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return self;
}

ViewHost::~ViewHost() {
    // The cover goes first: destroying the host destroys its children too, which would leave
    // cover_ a dead handle.
    if (cover_)
        DestroyWindow(cover_);
    if (window_) {
        // Messages sent during DestroyWindow then find no object and get default handling.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void ViewHost::place(const RECT& bounds) {
    // SetWindowPos takes a size, not corners: {100, 50, 900, 650} becomes 800 by 600 at (100, 50).
    // SWP_NOZORDER keeps the views' stacking order.
    SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ViewHost::show(bool shown) {
    ShowWindow(window_, shown ? SW_SHOWNA : SW_HIDE);
}

void ViewHost::cover(const std::wstring& text) {
    cover_text_ = text;
    if (!cover_) {
        register_class(kCoverClass, &ViewHost::on_cover_message);
        cover_ = CreateWindowExW(0, kCoverClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                 0, 0, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!cover_)
            return;
        SetWindowLongPtrW(cover_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    fit_cover();
    // A later call may change only the text and not the size, so the repaint has to be asked for.
    InvalidateRect(cover_, nullptr, TRUE);
}

void ViewHost::fit_cover() {
    if (!cover_)
        return;
    RECT client{};
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    GetClientRect(window_, &client);
    // Above the controller's own window.
    SetWindowPos(cover_, HWND_TOP, 0, 0, client.right, client.bottom, SWP_NOACTIVATE);
}

LRESULT CALLBACK ViewHost::on_host_message(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    auto* self = reinterpret_cast<ViewHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == WM_SIZE)
        self->fit_cover();
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK ViewHost::on_cover_message(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
    auto* self = reinterpret_cast<ViewHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC context = BeginPaint(window, &paint);
            RECT client{};
            GetClientRect(window, &client);
            HBRUSH dark = CreateSolidBrush(kDark);
            FillRect(context, &client, dark);
            DeleteObject(dark);
            SetBkMode(context, TRANSPARENT);
            SetTextColor(context, kText);
            // DT_VCENTER takes effect only with DT_SINGLELINE; DT_NOPREFIX draws an & as itself.
            DrawTextW(context, self->cover_text_.c_str(), -1, &client,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
            SetFocus(window);  // so that keys come here too
            self->main_.report_input();
            return 0;
        // Keys pressed with Alt, and F10, arrive as WM_SYSKEYDOWN. A held key repeats and is
        // reported each time.
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            self->main_.report_input();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veska::webview2
