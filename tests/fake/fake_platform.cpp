/*
 * Stands in for the windows, desktop, extensions and web views in tests: calls are logged as text
 * lines in a shared Recorder and answered from fields a test sets. A failure that a test switches
 * on comes back as kFakeError. Extension calls that take a callback queue it in the
 * CompletionQueue, and it runs only when run_pending is called. Views hold a reference to their
 * factory for its log, profile and failure settings, so the factory must outlive them. The fire_
 * methods work the other way round and call the handlers that the code under test registered.
 */
#include "fake/fake_platform.hpp"

#include "filter/request_decision.hpp"

#include <utility>

namespace veska::fake {

// Returns copies in the order of the calls; an empty prefix returns the whole log.
std::vector<std::string> Recorder::starting_with(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& call : calls) {
        if (std::string_view(call).starts_with(prefix))
            out.push_back(call);
    }
    return out;
}

// The form rectangles have in the log: x 10, y 20, width 300 and height 400 give "10,20 300x400".
std::string describe(const webview::Rect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// --- event loop -------------------------------------------------------------------------------

FakeEventLoop::FakeEventLoop(std::shared_ptr<Recorder> recorder_in)
    : recorder(std::move(recorder_in)) {}

Expected<std::unique_ptr<platform::Window>> FakeEventLoop::create_window(
    const platform::WindowAttributes& attrs) {
    // Kept and logged before the failure check, so a test can inspect the request for a window
    // that was not made.
    attributes = attrs;
    recorder->add("window " + attrs.title + " " + std::to_string(attrs.width) + "x" +
                  std::to_string(attrs.height) + " min " + std::to_string(attrs.min_width) + "x" +
                  std::to_string(attrs.min_height));
    if (fail_window)
        return kFakeError;
    auto created = std::make_unique<FakeWindow>();
    created->size = window_size;
    created->scale = window_scale;
    // Only observes the window: ownership leaves with the return value.
    window = created.get();
    return std::unique_ptr<platform::Window>(std::move(created));
}

platform::EventProxy FakeEventLoop::create_proxy() {
    recorder->add("proxy");
    return platform::EventProxy(sink);
}

// Replays queued input on the calling thread and never blocks for more. It returns the exit code
// as soon as a handler asks for Exit, leaving later events queued, or kStillRunning when both
// queues are empty.
int FakeEventLoop::run(platform::EventHandler handler) {
    recorder->add("run");
    if (before_run)
        before_run();
    // One flow serves the whole run, so what a handler sets in it is still there for the next
    // event.
    platform::ControlFlow flow;
    for (;;) {
        platform::Event event;
        // Posted texts are looked at before each scripted event. With events A and B, a text
        // posted while A is handled arrives between them.
        if (!sink->posted.empty()) {
            event.kind = platform::Event::Kind::User;
            event.text = std::move(sink->posted.front());
            sink->posted.pop_front();
        } else if (!events.empty()) {
            event = std::move(events.front());
            events.pop_front();
        } else {
            return kStillRunning;
        }
        handler(event, flow);
        if (flow.mode == platform::ControlFlow::Mode::Exit)
            return flow.exit_code;
    }
}

std::optional<std::string> FakeDesktop::pick_folder(std::string_view title) {
    recorder->add("desktop pick_folder " + std::string(title));
    return folder;
}

Status FakeDesktop::open_downloads_folder() {
    recorder->add("desktop open_downloads_folder");
    if (fail_downloads)
        return kFakeError;
    return {};
}

void FakeDesktop::show_message(std::string_view text) {
    recorder->add("desktop message " + std::string(text));
}

// --- extensions -------------------------------------------------------------------------------

void CompletionQueue::run_pending() {
    while (!pending.empty()) {
        // Taken off the queue before it runs, because a callback may queue further work. That work
        // runs in this same drain, so a callback that always queues another would keep the loop
        // going for ever.
        auto next = std::move(pending.front());
        pending.pop_front();
        next();
    }
}

namespace {

// "#<number>", how the call log names a view. Built by appending: GCC 12 at -O2 and above
// reports a false -Wrestrict for a literal + std::to_string(...) temporary.
const char* role_name(webview::ViewRole role) {
    switch (role) {
        case webview::ViewRole::Chrome:
            return "chrome";
        case webview::ViewRole::Tab:
            return "tab";
        case webview::ViewRole::ExtensionHost:
            return "extension-host";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new role lacks a case.
    return "?";
}

std::string view_tag(int number) {
    std::string tag(1, '#');
    tag += std::to_string(number);
    return tag;
}

// A handle that finds its record by position on every call, so changes a test makes to the record
// show at once. Erasing a record moves the later ones down by one, and at() throws when the
// position no longer exists.
class FakeExtension : public webview::BrowserExtension {
  public:
    FakeExtension(FakeProfile& profile, std::size_t index) : profile_(profile), index_(index) {}

    Expected<std::string> id() override {
        auto& data = profile_.extensions.at(index_);
        if (data.fail_id)
            return kFakeError;
        return data.id;
    }
    Expected<std::string> name() override {
        auto& data = profile_.extensions.at(index_);
        if (data.fail_name)
            return kFakeError;
        return data.name;
    }
    Expected<std::string> unsupported() override {
        auto& data = profile_.extensions.at(index_);
        if (data.fail_unsupported)
            return kFakeError;
        return data.unsupported;
    }
    Status remove(std::function<void(Status)> done) override {
        auto& data = profile_.extensions.at(index_);
        profile_.recorder->add("extension remove " + data.id);
        // Refusal at the call itself: the record stays and done is never called. An error in
        // remove_result also keeps the record but reaches the caller later through done.
        if (data.fail_remove_call)
            return kFakeError;
        // An unset remove_result means success. The result is a copy because the erase below
        // invalidates data. The record disappears during this call, before done is told.
        const Status result = data.remove_result.value_or(Status{});
        if (result)
            profile_.extensions.erase(profile_.extensions.begin() +
                                      static_cast<std::ptrdiff_t>(index_));
        profile_.queue->pending.push_back([done = std::move(done), result] { done(result); });
        return {};
    }

  private:
    FakeProfile& profile_;
    std::size_t index_;
};

// A live view of the profile's extensions, not a snapshot: count and at see records added or
// removed after the list was handed out.
class FakeExtensionList : public webview::BrowserExtensionList {
  public:
    explicit FakeExtensionList(FakeProfile& profile) : profile_(profile) {}
    Expected<std::uint32_t> count() override {
        if (profile_.fail_count)
            return kFakeError;
        return static_cast<std::uint32_t>(profile_.extensions.size());
    }
    Expected<std::shared_ptr<webview::BrowserExtension>> at(std::uint32_t index) override {
        // fail_at makes a single index fail while count still includes it, which gives a list with
        // one unreadable entry.
        if (profile_.fail_at == index || index >= profile_.extensions.size())
            return kFakeError;
        return std::shared_ptr<webview::BrowserExtension>(
            std::make_shared<FakeExtension>(profile_, index));
    }

  private:
    FakeProfile& profile_;
};

}  // namespace

Status FakeProfile::get_browser_extensions(
    std::function<void(Status, std::shared_ptr<webview::BrowserExtensionList>)> done) {
    recorder->add("profile get_browser_extensions");
    if (fail_list_call)
        return kFakeError;
    // no_list is read when the callback runs, so a test can still set it between the call and
    // run_pending. The lambda holds a plain this, so the profile must be alive at that time.
    queue->pending.push_back([this, done = std::move(done)] {
        if (no_list) {
            done(kFakeError, nullptr);
        } else {
            done({}, std::make_shared<FakeExtensionList>(*this));
        }
    });
    return {};
}

Status FakeProfile::add_browser_extension(
    std::string_view folder,
    std::function<void(Status, std::shared_ptr<webview::BrowserExtension>)> done) {
    recorder->add("profile add_browser_extension " + std::string(folder));
    if (fail_add_call)
        return kFakeError;
    // The folder is copied because the caller's view may be gone when the callback runs. The
    // extension joins the list only then, not at the call.
    queue->pending.push_back([this, done = std::move(done), folder = std::string(folder)] {
        if (add_returns_nothing) {
            done(kFakeError, nullptr);
            return;
        }
        FakeExtensionData added;
        // The id follows from the folder alone: folder "a" gives "id-a", and adding it twice gives
        // two records with the same id.
        added.id = "id-" + folder;
        added.name = added_name;
        extensions.push_back(std::move(added));
        done({}, std::make_shared<FakeExtension>(*this, extensions.size() - 1));
    });
    return {};
}

// --- views ------------------------------------------------------------------------------------

FakeWebViewFactory::FakeWebViewFactory(std::shared_ptr<Recorder> recorder_in)
    : recorder(std::move(recorder_in)),
      profile(std::make_shared<FakeProfile>(recorder, completions)) {}

FakeWebViewFactory::~FakeWebViewFactory() = default;

std::shared_ptr<webview::WebContext> FakeWebViewFactory::create_context(std::string folder,
                                                                        webview::ContextKind kind) {
    recorder->add("context " + folder + (kind == webview::ContextKind::Tabs ? " tabs" : " ui"));
    return std::make_shared<FakeContext>(std::move(folder), kind);
}

Expected<std::unique_ptr<webview::WebView>> FakeWebViewFactory::create(
    const webview::ViewOptions& options, webview::Handlers handlers) {
    // The cast gives null both for no environment and for one of another type; either is logged as
    // "env=new" and gets a new environment below.
    std::shared_ptr<FakeEnvironment> environment =
        std::dynamic_pointer_cast<FakeEnvironment>(options.environment);
    // The line describes the request first and then gets one of three endings, "-> refused", "->
    // failed" or "-> #" with the number, so attempts that made no view are in the log too.
    std::string line = "create ";
    line += role_name(options.role);
    line += " ctx=";
    line += options.context ? options.context->folder() : "none";
    line += " env=";
    line += environment ? view_tag(environment->number) : "new";
    line += " ext=" + std::to_string(options.extensions) +
            " visible=" + std::to_string(options.visible);
    line += " bounds=" + (options.bounds ? describe(*options.bounds) : "default");
    if (options.background) {
        line += " background=" + std::to_string(options.background->r) + "," +
                std::to_string(options.background->g) + "," +
                std::to_string(options.background->b) + "," + std::to_string(options.background->a);
    }
    if (options.html)
        line += " html";
    // As on WebKitGTK: a view whose role does not fit its context is not made.
    if (options.context && !webview::role_fits(options.role, options.context->kind())) {
        recorder->add(line + " -> refused");
        return kInvalidState;
    }
    // The counter goes first, and fail_when is not asked while it is above zero: with
    // fail_creations at 2, two attempts fail and the third is left to fail_when. Refused requests
    // do not use up the count.
    if (fail_creations > 0 || (fail_when && fail_when(options))) {
        if (fail_creations > 0)
            --fail_creations;
        recorder->add(line + " -> failed");
        return kFakeError;
    }
    // Only a view that is made takes a number, so failed attempts leave no gaps.
    const int number = ++created_;
    recorder->add(line + " -> #" + std::to_string(number));
    if (!environment)
        environment = std::make_shared<FakeEnvironment>(++environments_);
    auto view = std::make_unique<FakeWebView>(*this, number, options, std::move(handlers),
                                              std::move(environment));
    // The caller owns the view; this plain pointer stays valid because the view's destructor
    // removes the entry.
    live_[number] = view.get();
    return std::unique_ptr<webview::WebView>(std::move(view));
}

// Null for a number that was never given out and for a view that has been closed.
FakeWebView* FakeWebViewFactory::view(int number) const {
    const auto found = live_.find(number);
    return found == live_.end() ? nullptr : found->second;
}

// The view made most recently, or null once that one is closed, even if older views are still
// open.
FakeWebView* FakeWebViewFactory::last() const {
    return view(created_);
}

// The starting source is the factory's source at this moment; nothing is taken from the options
// for it.
FakeWebView::FakeWebView(FakeWebViewFactory& factory, int number_in,
                         const webview::ViewOptions& options_in, webview::Handlers handlers_in,
                         std::shared_ptr<FakeEnvironment> environment)
    : number(number_in),
      options(options_in),
      handlers(std::move(handlers_in)),
      current_source(factory.source),
      visible(options_in.visible),
      bounds(options_in.bounds),
      factory_(factory),
      environment_(std::move(environment)) {}

FakeWebView::~FakeWebView() {
    factory_.recorder->add(view_tag(number) + " closed");
    factory_.live_.erase(number);
}

// The shared path of the view operations: it logs the call and decides whether it fails. Failure
// goes by the operation name alone, whatever the detail, and lasts until the name leaves
// failing_operations. A failing call reads "#2 set_visible 1 -> failed".
Status FakeWebView::record(std::string operation, std::string detail) {
    std::string line = view_tag(number) + " " + operation;
    if (!detail.empty())
        line += " " + detail;
    const bool failing = factory_.failing_operations.count(operation) != 0;
    if (failing)
        line += " -> failed";
    factory_.recorder->add(std::move(line));
    if (failing)
        return kFakeError;
    return {};
}

Status FakeWebView::set_bounds(const webview::Rect& rect) {
    auto result = record("set_bounds", describe(rect));
    // The remembered state changes only on success, as in the other setters, so a test can tell a
    // failed call from one that took effect.
    if (result)
        bounds = rect;
    return result;
}

Status FakeWebView::set_visible(bool value) {
    auto result = record("set_visible", value ? "1" : "0");
    if (result)
        visible = value;
    return result;
}

Status FakeWebView::focus() {
    return record("focus");
}

// Changes the source but fires no handler; a test follows up with fire_navigation,
// fire_source_changed and the like where the code under test expects them.
Status FakeWebView::navigate(std::string_view uri) {
    auto result = record("navigate", std::string(uri));
    if (result)
        current_source = std::string(uri);
    return result;
}

Status FakeWebView::reload() {
    return record("reload");
}
// Like go_forward, this only logs: no history is kept and current_source stays as it is.
Status FakeWebView::go_back() {
    return record("go_back");
}
Status FakeWebView::go_forward() {
    return record("go_forward");
}
Status FakeWebView::stop() {
    return record("stop");
}

Status FakeWebView::execute_script(std::string_view script) {
    // Scripts are kept whole in `scripts`; the recorder gets a short form for long ones.
    scripts.emplace_back(script);
    // The log gets at most the first 200 bytes; a shorter script is shown whole. The full text is
    // in scripts even when the call is set to fail.
    std::string shown(script.substr(0, 200));
    return record("script", shown);
}

Expected<std::string> FakeWebView::source() {
    if (auto result = record("source"); !result)
        return result.error();
    return current_source;
}

Status FakeWebView::set_memory_level(webview::MemoryLevel level) {
    auto result = record("memory", level == webview::MemoryLevel::Low ? "low" : "normal");
    if (result)
        memory = level;
    return result;
}

Status FakeWebView::open_download_list(const webview::Rect& anchor) {
    return record("open_download_list", describe(anchor));
}

Status FakeWebView::click_extension_action(std::string_view extension, const webview::Rect& anchor,
                                           std::uint32_t tab) {
    return record("click_extension_action",
                  std::string(extension) + " " + describe(anchor) + " tab " + std::to_string(tab));
}

Status FakeWebView::open_extension_options(std::string_view extension, const webview::Rect& room) {
    return record("open_extension_options", std::string(extension) + " " + describe(room));
}

Status FakeWebView::close_extension_page() {
    return record("close_extension_page");
}

Expected<std::string> FakeWebView::session_state() {
    if (auto result = record("session_state"); !result)
        return result.error();
    // A view without a source has no state to give. This failure comes after the log line was
    // written, so the line has no "-> failed" mark.
    if (current_source.empty())
        return kFakeError;
    return "history:" + current_source;
}

Status FakeWebView::restore_session(std::string_view state) {
    auto result = record("restore_session", std::string(state));
    if (!result)
        return result;
    // Accepts only text in the form session_state produces. The prefix has 8 characters, so
    // "history:page" restores "page"; other text leaves the source unchanged.
    if (!state.starts_with("history:"))
        return kFakeError;
    current_source = std::string(state.substr(8));
    return {};
}

Status FakeWebView::cover(std::string_view text) {
    auto result = record("cover", std::string(text));
    if (result)
        covered = std::string(text);
    return result;
}

Status FakeWebView::add_source_changed_handler(std::function<void()> handler) {
    auto result = record("add_source_changed_handler");
    // Handlers add up and are called in the order they were added; a failed registration keeps
    // none.
    if (result)
        source_changed.push_back(std::move(handler));
    return result;
}

Status FakeWebView::add_accelerator_key_handler(webview::AcceleratorKeyHandler handler) {
    auto result = record("add_accelerator_key_handler");
    if (result)
        key_handlers.push_back(std::move(handler));
    return result;
}

Status FakeWebView::add_request_filter(std::shared_ptr<webview::BlockerFlag> flag,
                                       webview::RequestFilterHandlers filter_handlers) {
    auto result = record("add_request_filter");
    if (result) {
        // A new filter replaces the earlier one, unlike the handler lists above. The flag is
        // shared with the caller, and fire_request reads it each time, so switching it needs no
        // new registration.
        request_filter = std::move(filter_handlers);
        request_flag = std::move(flag);
    }
    return result;
}

Expected<std::shared_ptr<webview::Profile>> FakeWebView::profile() {
    if (auto result = record("profile"); !result)
        return result.error();
    // All views of a factory share this one profile, so an extension added through one view is
    // seen through the others.
    return std::shared_ptr<webview::Profile>(factory_.profile);
}

// Without a handler the navigation counts as allowed; otherwise the handler's answer is returned.
bool FakeWebView::fire_navigation(std::string_view uri) {
    return !handlers.navigation_starting || handlers.navigation_starting(uri);
}

// With no handler set the event is dropped, as in the similar fire_ methods below.
void FakeWebView::fire_new_window(std::string_view uri) {
    if (handlers.new_window)
        handlers.new_window(uri);
}

void FakeWebView::fire_web_message(std::string_view text) {
    if (handlers.web_message)
        handlers.web_message(text);
}

void FakeWebView::fire_title(std::string_view title) {
    if (handlers.title_changed)
        handlers.title_changed(title);
}

void FakeWebView::fire_content_loading() {
    if (handlers.content_loading)
        handlers.content_loading();
}

void FakeWebView::fire_navigation_completed() {
    if (handlers.navigation_completed)
        handlers.navigation_completed();
}

void FakeWebView::fire_process_failed() {
    if (handlers.process_failed)
        handlers.process_failed();
}

void FakeWebView::fire_load_progress(bool loading, double progress) {
    if (handlers.load_progress)
        handlers.load_progress(loading, progress);
}

void FakeWebView::fire_icon(std::string_view png) {
    if (handlers.icon_changed)
        handlers.icon_changed(png);
}

void FakeWebView::fire_history_step(webview::HistoryStep step) {
    if (handlers.history_step)
        handlers.history_step(step);
}

void FakeWebView::fire_source_changed() {
    // A handler must not add another one to this view while the loop runs, since growing the
    // vector would invalidate the iteration.
    for (auto& handler : source_changed)
        handler();
}

// Every handler sees the event, even after one has dealt with it. The Status is that of the last
// handler, or success when there is none.
Status FakeWebView::fire_key(FakeKeyEvent& event) {
    Status result;
    for (auto& handler : key_handlers)
        result = handler(event);
    return result;
}

std::optional<filter::BlockedAnswer> FakeWebView::fire_request(std::string_view uri) {
    // Without a filter there may be no flag either, so that check comes first. An empty result
    // means the request is let through.
    if (!request_filter || !request_flag->on() || !filter::should_block(uri))
        return std::nullopt;
    if (request_filter->blocked)
        request_filter->blocked();
    return filter::kBlockedAnswer;
}

void FakeWebView::fail_request_filter() {
    // The handler is taken out before it is called, so a filter reports its failure at most once;
    // a repeated call does nothing until a new filter is added.
    if (request_filter && request_filter->failed)
        std::exchange(request_filter->failed, nullptr)();
}

}  // namespace veska::fake
