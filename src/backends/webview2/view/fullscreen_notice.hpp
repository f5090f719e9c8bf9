#pragma once
// The notice over a page that entered fullscreen (webview/behaviour/fullscreen_notice.hpp): one
// line at the top of the window in the chrome's dark look, above every view, for a few seconds.
// It takes neither the focus nor clicks, which reach the page below.

#include <windows.h>

namespace veska::webview2 {

class FullscreenNotice {
  public:
    explicit FullscreenNotice(HWND window) : owner_(window) {}
    ~FullscreenNotice();
    FullscreenNotice(const FullscreenNotice&) = delete;
    FullscreenNotice& operator=(const FullscreenNotice&) = delete;

    // Shows the notice afresh, above everything, at the window's scale; it hides itself after
    // its time.
    void show(double scale);
    void hide();
    // Above the views again, when one was laid over it.
    void raise();

  private:
    static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM, LPARAM);

    HWND owner_;
    HWND notice_ = nullptr;
    HFONT font_ = nullptr;
};

}  // namespace veska::webview2
