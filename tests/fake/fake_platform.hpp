#pragma once
// A recording implementation of the window, event-loop and web-view contracts. Every call is
// recorded in order in one shared Recorder as a short line of text; tests fire events through
// the views' stored handlers and can make any operation fail.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contract/event_loop.hpp"
#include "contract/webview.hpp"
#include "filter/blocked_answer.hpp"

namespace veska::fake {

inline constexpr Error kFakeError{-7, "the fake was told to fail"};

// Calls of every fake object, in order.
struct Recorder {
    std::vector<std::string> calls;
    void add(std::string line) { calls.push_back(std::move(line)); }
    // Calls that begin with prefix.
    std::vector<std::string> starting_with(std::string_view prefix) const;
    void clear() { calls.clear(); }
};

std::string describe(const webview::Rect& rect);  // "x,y WxH"

// --- window and event loop -------------------------------------------------------------------

class FakeWindow : public platform::Window {
  public:
    platform::ClientSize client_size() const override { return size; }
    double scale_factor() const override { return scale; }
    platform::ClientSize restored_size() const override { return restored ? *restored : size; }

    platform::ClientSize size{1200, 820};
    std::optional<platform::ClientSize> restored;  // none: the window is at its restored size
    double scale = 1.0;
};

class FakeEventSink : public platform::EventSink {
  public:
    void post(std::string text) override { posted.push_back(std::move(text)); }
    std::deque<std::string> posted;
};

class FakeEventLoop : public platform::EventLoop {
  public:
    explicit FakeEventLoop(std::shared_ptr<Recorder> recorder);

    Expected<std::unique_ptr<platform::Window>> create_window(
        const platform::WindowAttributes& attributes) override;
    platform::EventProxy create_proxy() override;
    std::optional<platform::Size> screen_size() const override { return screen; }
    // Handles the queued window events and posted host events in order until the handler
    // exits; returns its exit code, or kStillRunning when both queues ran dry.
    int run(platform::EventHandler handler) override;

    static constexpr int kStillRunning = -1000;

    void push(platform::Event event) { events.push_back(std::move(event)); }
    // Runs when run() starts, with every view of start-up in place.
    std::function<void()> before_run;

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<FakeEventSink> sink = std::make_shared<FakeEventSink>();
    std::deque<platform::Event> events;
    bool fail_window = false;
    platform::ClientSize window_size{1200, 820};
    double window_scale = 1.0;
    std::optional<platform::Size> screen;
    FakeWindow* window = nullptr;  // the last one created
    platform::WindowAttributes attributes;
};

class FakeDesktop : public platform::Desktop {
  public:
    explicit FakeDesktop(std::shared_ptr<Recorder> log) : recorder(std::move(log)) {}
    std::optional<std::string> pick_folder(std::string_view title) override;
    Status open_downloads_folder() override;
    void show_message(std::string_view text) override;

    std::shared_ptr<Recorder> recorder;
    std::optional<std::string> folder;  // what the picker returns
    bool fail_downloads = false;
};

// --- extensions -------------------------------------------------------------------------------

// Completions are queued and run only by run_pending(), as the component runs them later.
struct CompletionQueue {
    std::deque<std::function<void()>> pending;
    void run_pending();
};

struct FakeExtensionData {
    std::string id;
    std::string name;
    std::string unsupported;  // the engine's line on what it cannot give
    bool fail_id = false;
    bool fail_name = false;
    bool fail_unsupported = false;
    bool fail_remove_call = false;
    std::optional<Status> remove_result;  // default success
};

class FakeProfile : public webview::Profile {
  public:
    FakeProfile(std::shared_ptr<Recorder> log, std::shared_ptr<CompletionQueue> completions)
        : recorder(std::move(log)), queue(std::move(completions)) {}

    Status get_browser_extensions(
        std::function<void(Status, std::shared_ptr<webview::BrowserExtensionList>)> done) override;
    Status add_browser_extension(
        std::string_view folder,
        std::function<void(Status, std::shared_ptr<webview::BrowserExtension>)> done) override;

    // The host's tabs, as the host attached them; the listener given back (null: none).
    std::shared_ptr<webview::TabListener> attach_tabs(
        std::weak_ptr<webview::TabHost> host) override {
        tab_host = std::move(host);
        return tab_listener;
    }
    std::weak_ptr<webview::TabHost> tab_host;
    std::shared_ptr<webview::TabListener> tab_listener;

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<CompletionQueue> queue;
    std::vector<FakeExtensionData> extensions;
    bool fail_list_call = false;
    bool no_list = false;  // the completion gets no list
    bool fail_count = false;
    std::optional<std::uint32_t> fail_at;  // reading this index fails
    bool fail_add_call = false;
    bool add_returns_nothing = false;
    std::string added_name = "Neu";  // name of an added extension; its id is "id-" + folder
};

// --- views ------------------------------------------------------------------------------------

class FakeWebView;

class FakeEnvironment : public webview::Environment {
  public:
    explicit FakeEnvironment(int serial) : number(serial) {}
    int number;
};

class FakeContext : public webview::WebContext {
  public:
    FakeContext(std::string folder, webview::ContextKind kind)
        : folder_(std::move(folder)), kind_(kind) {}
    const std::string& folder() const override { return folder_; }
    webview::ContextKind kind() const override { return kind_; }

  private:
    std::string folder_;
    webview::ContextKind kind_;
};

class FakeKeyEvent : public webview::AcceleratorKeyEvent {
  public:
    Expected<webview::KeyEventKind> kind() override {
        if (fail_kind)
            return kFakeError;
        return kind_value;
    }
    Expected<std::uint32_t> virtual_key() override {
        if (fail_key)
            return kFakeError;
        return key;
    }
    bool ctrl_down() override { return ctrl; }
    bool shift_down() override { return shift; }
    Status set_handled(bool value) override {
        if (fail_handled)
            return kFakeError;
        handled = value;
        return {};
    }

    webview::KeyEventKind kind_value = webview::KeyEventKind::KeyDown;
    std::uint32_t key = 0;
    bool ctrl = true;
    bool shift = false;
    bool fail_kind = false;
    bool fail_key = false;
    bool fail_handled = false;
    bool handled = false;
};

class FakeWebViewFactory : public webview::WebViewFactory {
  public:
    explicit FakeWebViewFactory(std::shared_ptr<Recorder> recorder);
    ~FakeWebViewFactory() override;

    void watch_downloads(std::function<void(const webview::DownloadReport&)> watcher) override {
        download_watcher = std::move(watcher);
    }
    std::shared_ptr<webview::WebContext> create_context(std::string folder,
                                                        webview::ContextKind kind) override;
    Expected<std::unique_ptr<webview::WebView>> create(const webview::ViewOptions& options,
                                                       webview::Handlers handlers) override;

    // What the host watches downloads with; tests report through it as the component would.
    std::function<void(const webview::DownloadReport&)> download_watcher;

    // Live views by creation number (1, 2, …); null once destroyed.
    FakeWebView* view(int number) const;
    FakeWebView* last() const;

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<CompletionQueue> completions = std::make_shared<CompletionQueue>();
    std::shared_ptr<FakeProfile> profile;  // shared by all views
    // Creation fails for the next count creations, or while the predicate says so.
    int fail_creations = 0;
    std::function<bool(const webview::ViewOptions&)> fail_when;
    // Failure plans applied to every new view.
    std::set<std::string> failing_operations;  // operation names, e.g. "focus", "profile"
    std::string source = "https://example.com/";

  private:
    friend class FakeWebView;
    int created_ = 0;
    int environments_ = 0;
    std::map<int, FakeWebView*> live_;
};

class FakeWebView : public webview::WebView {
  public:
    FakeWebView(FakeWebViewFactory& factory, int number, const webview::ViewOptions& options,
                webview::Handlers handlers, std::shared_ptr<FakeEnvironment> environment);
    ~FakeWebView() override;

    Status set_bounds(const webview::Rect& bounds) override;
    Status set_visible(bool visible) override;
    Status focus() override;
    Status navigate(std::string_view uri) override;
    Status reload() override;
    Status go_back() override;
    Status go_forward() override;
    Status stop() override;
    Status execute_script(std::string_view script) override;
    Expected<std::string> source() override;
    bool source_started_by_user() override { return started_by_user; }
    Status set_memory_level(webview::MemoryLevel level) override;
    Status open_download_list(const webview::Rect& anchor) override;
    Status click_extension_action(std::string_view extension, const webview::Rect& anchor,
                                  std::uint32_t tab) override;
    Status open_extension_options(std::string_view extension, const webview::Rect& room) override;
    Status close_extension_page() override;
    // The fake's history is its current address: "history:" and the address.
    Expected<std::string> session_state() override;
    Status restore_session(std::string_view state) override;
    std::shared_ptr<webview::Environment> environment() override { return environment_; }
    Status cover(std::string_view text) override;
    Status add_source_changed_handler(std::function<void()> handler) override;
    Status add_accelerator_key_handler(webview::AcceleratorKeyHandler handler) override;
    Status add_request_filter(std::shared_ptr<webview::BlockerFlag> flag,
                              webview::RequestFilterHandlers handlers) override;
    Expected<std::shared_ptr<webview::Profile>> profile() override;

    // Firing events as the component would.
    bool fire_navigation(std::string_view uri);  // true when allowed
    void fire_new_window(std::string_view uri);
    void fire_web_message(std::string_view text);
    void fire_title(std::string_view title);
    void fire_content_loading();
    void fire_navigation_completed();
    void fire_source_changed();
    void fire_process_failed();
    void fire_load_progress(bool loading, double progress);
    void fire_icon(std::string_view png);
    void fire_history_step(webview::HistoryStep step);
    Status fire_key(FakeKeyEvent& event);
    // A request of the view's page, decided as the program decides it (filter::should_block
    // while the flag is on): the answer it got when blocked, nothing when it went out.
    std::optional<filter::BlockedAnswer> fire_request(std::string_view uri);
    // The filter finds out that it does not work (the program: the web-process module is
    // missing); reported once.
    void fail_request_filter();

    const int number;
    webview::ViewOptions options;
    webview::Handlers handlers;
    std::vector<std::string> scripts;  // every execute_script text, in order
    std::vector<std::function<void()>> source_changed;
    std::vector<webview::AcceleratorKeyHandler> key_handlers;
    std::optional<webview::RequestFilterHandlers> request_filter;
    std::shared_ptr<webview::BlockerFlag> request_flag;
    std::string current_source;
    bool started_by_user = true;
    bool visible;
    std::optional<webview::Rect> bounds;
    webview::MemoryLevel memory = webview::MemoryLevel::Normal;
    std::optional<std::string> covered;  // the text of the view's cover

  private:
    Status record(std::string operation, std::string detail = {});
    FakeWebViewFactory& factory_;
    std::shared_ptr<FakeEnvironment> environment_;
};

}  // namespace veska::fake
