#pragma once
// The program's one top-level window: the client size in logical pixels as asked, a minimum
// size, per-monitor DPI (the system scales nothing; the scale factor is the window's DPI / 96),
// the chrome's dark colour where no view has painted, and its events into the loop's queue.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contract/event_loop.hpp"

namespace veska::webview2 {

class EventQueue;
class Win32EventLoop;

class MainWindow : public platform::Window {
  public:
    static Expected<std::unique_ptr<MainWindow>> create(
        const platform::WindowAttributes& attributes, const std::wstring& class_name,
        std::shared_ptr<EventQueue> queue, Win32EventLoop* loop);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    platform::ClientSize client_size() const override;
    platform::ClientSize restored_size() const override;
    double scale_factor() const override;

    HWND hwnd() const { return window_; }
    // The user pressed a key or a mouse button over a covered view.
    void report_input();
    // Where the keyboard focus goes when the window is activated again: the view that had it
    // last. Views set it in focus() and clear it when they go.
    void set_focus_target(const void* owner, std::function<void()> focus);
    void clear_focus_target(const void* owner);

    // A page's fullscreen: the window loses its frame and covers its monitor; leaving brings
    // back its frame, size and place.
    void set_fullscreen(bool fullscreen);
    bool fullscreen() const { return fullscreen_; }

    // The message a second start posts to bring this window to the front.
    static UINT present_message();

  private:
    MainWindow(std::shared_ptr<EventQueue> queue, Win32EventLoop* loop)
        : queue_(std::move(queue)), loop_(loop) {}
    static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM, LPARAM);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void present();

    HWND window_ = nullptr;
    std::shared_ptr<EventQueue> queue_;
    Win32EventLoop* loop_;
    platform::WindowAttributes attributes_;
    // The client size the window last had while neither maximized nor minimized.
    std::optional<platform::ClientSize> restored_;
    bool fullscreen_ = false;
    WINDOWPLACEMENT placement_{};  // before fullscreen
    const void* focus_owner_ = nullptr;
    std::function<void()> focus_;
};

}  // namespace veska::webview2
