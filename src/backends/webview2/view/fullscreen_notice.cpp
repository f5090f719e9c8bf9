/*
 * Draws a short-lived line of text in a child window at the top centre of the owner window. show()
 * creates the window on first use, then renews font, place and timer; the timer's message comes
 * back through on_message, which calls hide(). The window is kept while hidden, so a later show()
 * reuses it. The window finds its object through GWLP_USERDATA.
 */
#include "backends/webview2/view/fullscreen_notice.hpp"

#include <cmath>
#include <string>

#include "backends/webview2/com.hpp"
#include "webview/behaviour/fullscreen_notice.hpp"

namespace veska::webview2 {
namespace {

constexpr wchar_t kClass[] = L"Veska.FullscreenNotice";
constexpr UINT_PTR kExpiry = 1;
constexpr COLORREF kBackground = RGB(0x28, 0x28, 0x32);
constexpr COLORREF kText = RGB(0xF5, 0xF2, 0xFF);

const std::wstring& notice_text() {
    // Converted once and kept, since each repaint asks for it.
    static const std::wstring text = wide(webview::kFullscreenNotice);
    return text;
}

}  // namespace

// The window goes before the font, because painting selects font_.
FullscreenNotice::~FullscreenNotice() {
    if (notice_)
        DestroyWindow(notice_);
    if (font_)
        DeleteObject(font_);
}

void FullscreenNotice::show(double scale) {
    if (!notice_) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &FullscreenNotice::on_message;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = kClass;
        RegisterClassExW(&window_class);  // once; later calls fail harmlessly
        // Disabled: clicks go to the window below it.
        notice_ = CreateWindowExW(0, kClass, notice_text().c_str(),
                                  WS_CHILD | WS_CLIPSIBLINGS | WS_DISABLED, 0, 0, 0, 0, owner_,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!notice_)
            return;
        // Messages sent during creation arrive before this pointer is set; on_message leaves those
        // to DefWindowProcW.
        SetWindowLongPtrW(notice_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The scale may differ from the last call's, so the font is made anew each time and the old
    // one freed first.
    if (font_)
        DeleteObject(font_);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    const UINT dpi = static_cast<UINT>(std::lround(96 * scale));
    // When the lookup fails font_ is null, and WM_PAINT draws with the device context's default
    // font.
    font_ = SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)
                ? CreateFontIndirectW(&metrics.lfMessageFont)
                : nullptr;
    RECT client{};
    GetClientRect(owner_, &client);
    // Sizes are for 96 dpi. At scale 1.5 the notice is 540 by 60 pixels, 36 from the top; in a
    // client area 1500 wide its left edge is at (1500 - 540) / 2 = 480.
    const int width = static_cast<int>(std::lround(360 * scale));
    const int height = static_cast<int>(std::lround(40 * scale));
    const int top = static_cast<int>(std::lround(24 * scale));
    SetWindowPos(notice_, HWND_TOP, (client.right - width) / 2, top, width, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(notice_, nullptr, TRUE);
    // Setting a timer with the same window and id replaces the old one, so a repeated show()
    // starts the full time again.
    SetTimer(notice_, kExpiry, webview::kFullscreenNoticeMs, nullptr);
}

void FullscreenNotice::hide() {
    if (!notice_)
        return;
    // A window timer repeats until killed; without this it would keep firing on the hidden window.
    KillTimer(notice_, kExpiry);
    ShowWindow(notice_, SW_HIDE);
}

void FullscreenNotice::raise() {
    if (notice_)
        SetWindowPos(notice_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT CALLBACK FullscreenNotice::on_message(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    auto* self = reinterpret_cast<FullscreenNotice*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_TIMER:
            if (wparam == kExpiry)
                self->hide();
            return 0;
        case WM_NCHITTEST:
            // Makes Windows look for another window of this thread under the pointer.
            return HTTRANSPARENT;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC context = BeginPaint(window, &paint);
            RECT client{};
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(kBackground);
            FillRect(context, &client, brush);
            DeleteObject(brush);
            HGDIOBJ old = self->font_ ? SelectObject(context, self->font_) : nullptr;
            SetBkMode(context, TRANSPARENT);
            SetTextColor(context, kText);
            DrawTextW(context, notice_text().c_str(), -1, &client,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            // The old font is put back so that font_ is not left selected in a device context when
            // show() or the destructor deletes it.
            if (old)
                SelectObject(context, old);
            EndPaint(window, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veska::webview2
