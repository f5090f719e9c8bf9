#pragma once
// The window and event-loop contract: an event loop whose user events are texts (host events),
// event proxies that only queue, one window with its client size and scale factor, and the few
// desktop services the host uses (folder picker, the Downloads folder, a message).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contract/status.hpp"

namespace veska::platform {

// Receives posted host events. Implemented by the event loop (a queue) and by test fakes.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void post(std::string text) = 0;
};

// A cloneable handle that posts one host event into the loop. Posting only queues the text; when
// the loop is gone the text is dropped. Copying the proxy is cloning it.
class EventProxy {
  public:
    EventProxy() = default;
    explicit EventProxy(std::weak_ptr<EventSink> sink) : sink_(std::move(sink)) {}

    void post(std::string text) const {
        if (auto sink = sink_.lock()) {
            sink->post(std::move(text));
        }
    }
    EventProxy clone() const { return *this; }

  private:
    std::weak_ptr<EventSink> sink_;
};

// Client area in physical pixels.
struct ClientSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct WindowAttributes {
    std::string title;
    std::uint32_t width = 0;  // logical pixels
    std::uint32_t height = 0;
    std::uint32_t min_width = 0;
    std::uint32_t min_height = 0;
};

// A size in logical pixels.
struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual ClientSize client_size() const = 0;
    virtual double scale_factor() const = 0;
    // The client area's size when the window is neither maximized nor fullscreen: its current
    // one then, else the last one it had (the size to open with next time).
    virtual ClientSize restored_size() const = 0;
};

struct Event {
    // Wake: the time a handler asked for with ControlFlow::wake_after has come.
    // Input: the user pressed a key or a mouse button in the window while one of its views was
    // covered (webview::WebView::cover), the first chance to make a dead view anew.
    enum class Kind { User, Resized, ScaleFactorChanged, CloseRequested, Wake, Input, Other };
    Kind kind = Kind::Other;
    std::string text;  // the host event of a user event
};

// What the loop does after the handler returns.
struct ControlFlow {
    enum class Mode { Wait, Exit };
    Mode mode = Mode::Wait;
    int exit_code = 0;
    // When set, one Wake event comes after this many milliseconds; a later request replaces an
    // earlier one, 0 asks for none.
    std::uint32_t wake_after_ms = 0;

    void wait() { mode = Mode::Wait; }
    void wake_after(std::uint32_t ms) { wake_after_ms = ms; }
    void exit(int code) {
        mode = Mode::Exit;
        exit_code = code;
    }
};

using EventHandler = std::function<void(const Event&, ControlFlow&)>;

class EventLoop {
  public:
    virtual ~EventLoop() = default;
    virtual Expected<std::unique_ptr<Window>> create_window(const WindowAttributes& attributes) = 0;
    // The room a new window has on the screen it opens on (logical pixels, without panels), or
    // none when it cannot be told.
    virtual std::optional<Size> screen_size() const = 0;
    virtual EventProxy create_proxy() = 0;
    // Runs until a handler asks to exit; returns the exit code. Events are handled one at a time,
    // never re-entered.
    virtual int run(EventHandler handler) = 0;
};

// Desktop services outside the web views.
class Desktop {
  public:
    virtual ~Desktop() = default;
    // A modal dialog choosing one existing folder; nothing on cancel or when it cannot be shown.
    virtual std::optional<std::string> pick_folder(std::string_view title) = 0;
    // Opens the user's Downloads folder in the file manager; not waited for.
    virtual Status open_downloads_folder() = 0;
    // A small modal message with one button; returns once the user has closed it.
    virtual void show_message(std::string_view text) = 0;
};

}  // namespace veska::platform
