/*
 * Turns host and window events into single calls of one handler on the thread's message loop.
 * push() queues an event, schedule() posts a wake message, on_message() receives it, and
 * dispatch_one() hands the front event to the handler and schedules the next. Through its
 * ControlFlow the handler can arm a timer that comes back as a Wake event, or end the loop.
 * Win32EventLoop shares the queue with its window and gives proxies only a weak reference.
 */
#include "backends/webview2/app/event_loop.hpp"

#include "backends/webview2/app/main_window.hpp"
#include "backends/webview2/view/question_box.hpp"

namespace veska::webview2 {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kWakeTimer = 1;
constexpr wchar_t kLoopClass[] = L"Veska.EventLoop";

void register_loop_class(WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kLoopClass;
    RegisterClassExW(&window_class);  // fails harmlessly when it is registered already
}

}  // namespace

EventQueue::EventQueue() {
    register_loop_class(&EventQueue::on_message);
    window_ = CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    // on_message() finds the queue through this pointer. Messages sent while CreateWindowExW runs
    // come before it is set and go to DefWindowProcW.
    if (window_)
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

EventQueue::~EventQueue() {
    if (window_)
        DestroyWindow(window_);
}

void EventQueue::post(std::string text) {
    push({platform::Event::Kind::User, std::move(text)});
}

// The queue and its flags have no lock, so this belongs on the loop's thread. Events that come
// after the exit are dropped.
void EventQueue::push(platform::Event event) {
    if (done_)
        return;
    queue_.push_back(std::move(event));
    schedule();
}

// Keeps at most one wake message under way: three events pushed in a row post one message, and the
// other two follow as dispatch_one() calls this again. If PostMessageW fails, scheduled_ stays
// false and the next push tries again.
void EventQueue::schedule() {
    // Before run() there is no handler: events wait for it.
    if (scheduled_ || handling_ || !handler_ || queue_.empty() || !window_)
        return;
    scheduled_ = PostMessageW(window_, kWakeMessage, 0, 0) != 0;
}

LRESULT CALLBACK EventQueue::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* queue = reinterpret_cast<EventQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (queue && message == kWakeMessage) {
        // Cleared before the dispatch, or the schedule() at the end of dispatch_one() would post
        // nothing and the remaining events would wait for good.
        queue->scheduled_ = false;
        // Inside the handler (a nested message loop) the event waits for its end.
        if (!queue->handling_)
            queue->dispatch_one();
        return 0;
    }
    if (queue && message == WM_TIMER && wparam == kWakeTimer) {
        // A Win32 timer repeats until it is killed; this makes it one Wake event for each time it
        // is set.
        KillTimer(window, kWakeTimer);
        queue->push({platform::Event::Kind::Wake, {}});
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void EventQueue::dispatch_one() {
    if (queue_.empty() || !handler_)
        return;
    // Taken off the queue before the call, since the handler may push further events while it
    // runs.
    const auto event = std::move(queue_.front());
    queue_.pop_front();
    platform::ControlFlow flow;
    handling_ = true;
    handler_(event, flow);
    handling_ = false;
    // Setting the timer again under the same id replaces the one that runs, so the latest request
    // counts; 0 leaves a pending timer alone.
    if (flow.wake_after_ms > 0)
        SetTimer(window_, kWakeTimer, flow.wake_after_ms, nullptr);
    if (flow.mode == platform::ControlFlow::Mode::Exit) {
        exit_code_ = flow.exit_code;
        done_ = true;
        handler_ = nullptr;
        queue_.clear();
        PostQuitMessage(flow.exit_code);
        return;
    }
    // One event per message, so that window messages go on between them.
    schedule();
}

int EventQueue::run(platform::EventHandler handler) {
    handler_ = std::move(handler);
    schedule();
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop, with
    // exit_code_ still 0 unless the handler asked to exit.
    while (!done_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (QuestionBox::route(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exit_code_;
}

Win32EventLoop::Win32EventLoop(std::wstring class_name)
    : class_name_(std::move(class_name)), queue_(std::make_shared<EventQueue>()) {}

Win32EventLoop::~Win32EventLoop() = default;

Expected<std::unique_ptr<platform::Window>> Win32EventLoop::create_window(
    const platform::WindowAttributes& attributes) {
    auto window = MainWindow::create(attributes, class_name_, queue_, this);
    if (!window)
        return window.error();
    window_ = window.value().get();
    return std::unique_ptr<platform::Window>(std::move(window).value());
}

// Called by the window's destructor, so that main_window() never returns a dangling pointer. The
// comparison keeps a newer window when an older one goes.
void Win32EventLoop::forget_window(MainWindow* window) {
    if (window_ == window)
        window_ = nullptr;
}

std::optional<platform::Size> Win32EventLoop::screen_size() const {
    // The primary monitor's work area (without the task bar), in logical pixels.
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return std::nullopt;
    const UINT dpi = GetDpiForSystem();
    // At 144 DPI the scale is 1.5, so a work area 1000 pixels wide gives 666.67; adding 0.5 before
    // the truncating cast makes that 667.
    const double scale = dpi == 0 ? 1.0 : dpi / 96.0;
    return platform::Size{static_cast<std::uint32_t>((area.right - area.left) / scale + 0.5),
                          static_cast<std::uint32_t>((area.bottom - area.top) / scale + 0.5)};
}

platform::EventProxy Win32EventLoop::create_proxy() {
    return platform::EventProxy(std::weak_ptr<platform::EventSink>(queue_));
}

int Win32EventLoop::run(platform::EventHandler handler) {
    return queue_->run(std::move(handler));
}

}  // namespace veska::webview2
