#pragma once
// The child window of one web view: the controller lives in it, so bounds, visibility and the
// order of views are those of child windows (a new one lies above the older ones). A view whose
// web process died gets a cover over it: the chrome's dark colour and one line of text, which
// reports each key or mouse-button press to the window (platform::Event::Kind::Input).

#include <windows.h>

#include <memory>
#include <string>

#include "contract/status.hpp"

namespace veska::webview2 {

class MainWindow;

class ViewHost {
  public:
    static Expected<std::unique_ptr<ViewHost>> create(MainWindow& window, const RECT& bounds,
                                                      bool visible);
    ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    HWND hwnd() const { return window_; }
    // Physical pixels in the main window's client area.
    void place(const RECT& bounds);
    void show(bool shown);
    void cover(const std::wstring& text);

  private:
    explicit ViewHost(MainWindow& main) : main_(main) {}
    static LRESULT CALLBACK on_host_message(HWND window, UINT message, WPARAM, LPARAM);
    static LRESULT CALLBACK on_cover_message(HWND window, UINT message, WPARAM, LPARAM);
    void fit_cover();

    MainWindow& main_;
    HWND window_ = nullptr;
    HWND cover_ = nullptr;
    std::wstring cover_text_;
};

}  // namespace veska::webview2
