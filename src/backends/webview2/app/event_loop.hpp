#pragma once
// The event loop on the thread's Win32 message loop. Host events and window events go into one
// queue; a message to a message-only window of the loop (PostMessage) wakes it, and each such
// message hands one event to the handler. The handler is never re-entered: while it runs, also
// while it waits for the component in a nested message loop (view creation, the folder picker),
// events only queue, and the next one goes once it has returned.

#include <windows.h>

#include <deque>
#include <memory>
#include <optional>

#include "contract/event_loop.hpp"

namespace veska::webview2 {

class MainWindow;

class EventQueue : public platform::EventSink {
  public:
    EventQueue();
    ~EventQueue() override;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void post(std::string text) override;
    void push(platform::Event event);

    // Runs the thread's message loop until a handler asks to exit; returns the exit code.
    int run(platform::EventHandler handler);

  private:
    static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM, LPARAM);
    void schedule();
    void dispatch_one();

    HWND window_ = nullptr;  // message-only: wakes and the Wake timer
    std::deque<platform::Event> queue_;
    platform::EventHandler handler_;
    bool scheduled_ = false;
    bool handling_ = false;
    bool done_ = false;
    int exit_code_ = 0;
};

class Win32EventLoop : public platform::EventLoop {
  public:
    // class_name: the main window's class, which a second start looks for.
    explicit Win32EventLoop(std::wstring class_name);
    ~Win32EventLoop() override;

    Expected<std::unique_ptr<platform::Window>> create_window(
        const platform::WindowAttributes& attributes) override;
    std::optional<platform::Size> screen_size() const override;
    platform::EventProxy create_proxy() override;
    int run(platform::EventHandler handler) override;

    // The window created last while it exists; may be null.
    MainWindow* main_window() const { return window_; }
    void forget_window(MainWindow* window);

  private:
    std::wstring class_name_;
    std::shared_ptr<EventQueue> queue_;
    MainWindow* window_ = nullptr;
};

}  // namespace veska::webview2
