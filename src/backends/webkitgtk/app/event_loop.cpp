/*
 * Feeds posted texts and window events to the host's handler from an idle source on the GLib main
 * loop. A push arms the source, each turn of it handles one event, and it removes itself once
 * nothing waits. What the handler puts in its ControlFlow then sets the wake timer or ends run().
 * Proxies and windows hold the queue weakly. It has no lock, so pushes belong on the loop's
 * thread.
 */
#include "backends/webkitgtk/app/event_loop.hpp"

#include <gtk/gtk.h>

#include "backends/webkitgtk/app/main_window.hpp"

namespace veska::webkitgtk {

void EventQueue::post(std::string text) {
    push({platform::Event::Kind::User, std::move(text)});
}

void EventQueue::push(platform::Event event) {
    queue_.push_back(std::move(event));
    schedule();
}

void EventQueue::schedule() {
    // Before run() and after the exit there is no handler; events then wait or are dropped.
    if (idle_.active() || !handler_ || queue_.empty())
        return;
    idle_.set(g_idle_add(&EventQueue::on_idle, this));
}

gboolean EventQueue::on_idle(gpointer self) {
    auto& queue = *static_cast<EventQueue*>(self);
    // The handling_ test comes first, so that no event is taken while a handler is still on the
    // stack. Events pushed meanwhile keep the source alive through G_SOURCE_CONTINUE.
    if (queue.handling_ || !queue.dispatch_one() || queue.queue_.empty()) {
        // Dropped before drained_ runs: that callback may push, and schedule() adds a source only
        // while idle_ is inactive.
        queue.idle_.forget();
        if (queue.idle() && queue.drained_)
            queue.drained_();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean EventQueue::on_wake(gpointer self) {
    auto& queue = *static_cast<EventQueue*>(self);
    queue.wake_.forget();
    queue.push({platform::Event::Kind::Wake, {}});
    return G_SOURCE_REMOVE;
}

// False when the loop is to end.
bool EventQueue::dispatch_one() {
    if (queue_.empty() || !handler_)
        return true;
    const auto event = std::move(queue_.front());
    queue_.pop_front();
    platform::ControlFlow flow;
    handling_ = true;
    handler_(event, flow);
    handling_ = false;
    // Zero leaves an earlier timer alone; 250 queues a Wake event no sooner than 250 ms from here,
    // behind those already waiting.
    if (flow.wake_after_ms > 0)
        wake_.set(g_timeout_add(flow.wake_after_ms, &EventQueue::on_wake, this));
    if (flow.mode == platform::ControlFlow::Mode::Exit) {
        exit_code_ = flow.exit_code;
        handler_ = nullptr;
        queue_.clear();
        if (main_loop_)
            g_main_loop_quit(main_loop_);
        return false;
    }
    return true;
}

int EventQueue::run(platform::EventHandler handler) {
    handler_ = std::move(handler);
    main_loop_ = g_main_loop_new(nullptr, FALSE);
    // Events pushed before this point armed no source, as there was no handler yet.
    schedule();
    g_main_loop_run(main_loop_);
    g_main_loop_unref(main_loop_);
    main_loop_ = nullptr;
    // Both sources carry a raw pointer to this queue, so neither may outlive the run.
    idle_.reset();
    wake_.reset();
    return exit_code_;
}

GtkEventLoop::GtkEventLoop() : queue_(std::make_shared<EventQueue>()) {}

GtkEventLoop::~GtkEventLoop() = default;

Expected<std::unique_ptr<platform::Window>> GtkEventLoop::create_window(
    const platform::WindowAttributes& attributes) {
    auto window = MainWindow::create(attributes, queue_, this);
    if (!window)
        return Error{kFailed.code, "GTK made no window"};
    // Not owned: the caller holds the window, whose destructor calls forget_window(), so the loop
    // must outlive it.
    window_ = window.get();
    return std::unique_ptr<platform::Window>(std::move(window));
}

void GtkEventLoop::forget_window(MainWindow* window) {
    // With A and then B created, destroying A must leave B in place.
    if (window_ == window)
        window_ = nullptr;
}

std::optional<platform::Size> GtkEventLoop::screen_size() const {
    // The monitor a new window opens on: the primary one, else the first. Its work area leaves
    // out the desktop's panels; GDK gives it in logical pixels.
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // A negative width would wrap in the unsigned cast, -1 becoming 4294967295.
    if (area.width <= 0 || area.height <= 0)
        return std::nullopt;
    return platform::Size{static_cast<std::uint32_t>(area.width),
                          static_cast<std::uint32_t>(area.height)};
}

platform::EventProxy GtkEventLoop::create_proxy() {
    return platform::EventProxy(std::weak_ptr<platform::EventSink>(queue_));
}

int GtkEventLoop::run(platform::EventHandler handler) {
    return queue_->run(std::move(handler));
}

}  // namespace veska::webkitgtk
