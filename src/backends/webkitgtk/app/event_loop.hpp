#pragma once
// The event loop on the GLib main loop. Host events and window events go into one queue that an
// idle source drains, one event at a time. The handler is never re-entered: an event that
// arrives while it runs (also from a modal dialog's nested loop) waits in the queue.

#include <deque>
#include <functional>
#include <memory>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/event_loop.hpp"

namespace veska::webkitgtk {

class MainWindow;

// The queue behind every event proxy and the window's events.
class EventQueue : public platform::EventSink {
  public:
    EventQueue() = default;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void post(std::string text) override;
    void push(platform::Event event);

    // Drains the queue through handler until it asks to exit; returns the exit code.
    int run(platform::EventHandler handler);

    // No event waits and none is being handled.
    bool idle() const { return queue_.empty() && !handling_; }
    // Called each time the queue has run empty.
    void set_drained_handler(std::function<void()> handler) { drained_ = std::move(handler); }

  private:
    static gboolean on_idle(gpointer self);
    static gboolean on_wake(gpointer self);
    void schedule();
    bool dispatch_one();

    std::deque<platform::Event> queue_;
    platform::EventHandler handler_;
    std::function<void()> drained_;
    bool handling_ = false;
    GMainLoop* main_loop_ = nullptr;
    int exit_code_ = 0;
    SourceId idle_;
    SourceId wake_;  // the Wake event a handler asked for
};

class GtkEventLoop : public platform::EventLoop {
  public:
    GtkEventLoop();
    ~GtkEventLoop() override;

    Expected<std::unique_ptr<platform::Window>> create_window(
        const platform::WindowAttributes& attributes) override;
    platform::EventProxy create_proxy() override;
    std::optional<platform::Size> screen_size() const override;
    int run(platform::EventHandler handler) override;

    // The most recently created window that still exists, for dialogs; may be null.
    MainWindow* main_window() const { return window_; }
    void forget_window(MainWindow* window);

  private:
    std::shared_ptr<EventQueue> queue_;
    MainWindow* window_ = nullptr;
};

}  // namespace veska::webkitgtk
