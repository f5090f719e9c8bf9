#include "backends/webview2/view/web_view.hpp"

#include <cmath>
#include <string>
#include <type_traits>

#include "backends/webview2/app/main_window.hpp"
#include "backends/webview2/blocking/request_filter.hpp"
#include "backends/webview2/extensions/profile.hpp"
#include "backends/webview2/input/key_event.hpp"
#include "backends/webview2/view/download_admission.hpp"
#include "backends/webview2/view/download_reports.hpp"
#include "backends/webview2/view/downloads.hpp"
#include "backends/webview2/view/fullscreen_notice.hpp"
#include "backends/webview2/view/load_failure.hpp"
#include "backends/webview2/view/question_box.hpp"
#include "backends/webview2/view/script_dialogs.hpp"
#include "backends/webview2/view/view_host.hpp"
#include "backends/webview2/view/wait.hpp"
#include "webview/handlers.hpp"
#include "webview/pages/ipc_script.hpp"
#include "webview/pages/notice_pages.hpp"

namespace veska::webview2 {
namespace {

std::int64_t now_us() {
    return static_cast<std::int64_t>(GetTickCount64()) * 1000;
}

// A load's progress at its steps: started, committed, its document parsed.
constexpr double kStartedProgress = 0.1;
constexpr double kCommittedProgress = 0.3;
constexpr double kParsedProgress = 0.8;

RECT size_only(const RECT& bounds) {
    return {0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
}

}  // namespace

template <class Interface, class Method>
ComPtr<Interface> WebView::member_handler(Method method) {
    return handler<Interface>([self = std::weak_ptr<WebView*>(self_), method](auto, auto* args) {
        const auto view = self.lock();
        if (!view)
            return S_OK;
        if constexpr (std::is_invocable_v<Method, WebView*, decltype(args)>) {
            return ((*view)->*method)(args);
        } else {
            return ((*view)->*method)();
        }
    });
}

WebView::WebView(MainWindow& window, std::shared_ptr<Environment> environment,
                 webview::Handlers handlers, std::shared_ptr<DownloadReports> reports)
    : window_(window),
      environment_(std::move(environment)),
      handlers_(std::move(handlers)),
      self_(std::make_shared<WebView*>(this)),
      reports_(std::move(reports)) {}

Expected<std::unique_ptr<WebView>> WebView::create(MainWindow& window,
                                                   std::shared_ptr<Environment> environment,
                                                   const webview::ViewOptions& options,
                                                   webview::Handlers handlers,
                                                   std::shared_ptr<DownloadReports> reports) {
    std::unique_ptr<WebView> self(
        new WebView(window, std::move(environment), std::move(handlers), std::move(reports)));
    self->role_ = options.role;
    // Without bounds the view takes the component's default: nothing, until the host places it.
    const RECT bounds = options.bounds ? self->physical(*options.bounds) : RECT{0, 0, 0, 0};
    self->placed_ = bounds;
    self->shown_ = options.visible;
    if (self->is_tab()) {
        const auto open = [view = self.get()](const Question& question,
                                              QuestionBox::Answered answered) {
            return view->ask(question, std::move(answered));
        };
        self->downloads_ = std::make_unique<DownloadAdmission>(self->reports_, open);
        self->dialogs_ = std::make_unique<ScriptDialogs>(open);
    }
    if (auto made = self->make_controller(bounds, options.visible); !made)
        return made.error();
    self->apply_settings();
    if (options.background) {
        if (auto second = query<ICoreWebView2Controller2>(self->controller_)) {
            const auto& color = *options.background;
            second->put_DefaultBackgroundColor(
                {static_cast<BYTE>(color.a == 0 ? 0 : 255), color.r, color.g, color.b});
        }
    }
    if (auto added = self->add_document_script(); !added)
        return added.error();
    self->connect();
    if (options.visible)
        ignore(self->focus());
    if (options.html) {
        self->origin_.user_asked();
        self->address_.load_requested();
        const HRESULT shown = self->view_->NavigateToString(wide(*options.html).c_str());
        if (FAILED(shown))
            return com_error(shown, "the view's document was refused");
    }
    return self;
}

Status WebView::make_controller(const RECT& bounds, bool visible) {
    auto host = ViewHost::create(window_, bounds, visible);
    if (!host)
        return host.error();
    host_ = std::move(host).value();
    struct Completion {
        bool done = false;
        bool abandoned = false;
        HRESULT result = E_FAIL;
        ComPtr<ICoreWebView2Controller> controller;
    };
    auto completion = std::make_shared<Completion>();
    auto done = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [completion](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            if (completion->abandoned) {
                // It came after all, for a view that was given up.
                if (controller)
                    controller->Close();
                return S_OK;
            }
            completion->done = true;
            completion->result = result;
            completion->controller = controller;
            return S_OK;
        });
    const HRESULT started =
        environment_->get()->CreateCoreWebView2Controller(host_->hwnd(), done.Get());
    if (FAILED(started))
        return com_error(started, "no WebView2 controller");
    if (!run_messages_until([&] { return completion->done; }, kCreationTimeoutMs)) {
        completion->abandoned = true;
        return Error{kFailed.code, "the WebView2 runtime made no controller in time"};
    }
    if (FAILED(completion->result) || !completion->controller)
        return com_error(FAILED(completion->result) ? completion->result : E_FAIL,
                         "no WebView2 controller");
    controller_ = std::move(completion->controller);
    if (const HRESULT got = controller_->get_CoreWebView2(&view_); FAILED(got) || !view_)
        return com_error(FAILED(got) ? got : E_FAIL, "no core web view");
    controller_->put_Bounds(size_only(bounds));
    controller_->put_IsVisible(visible ? TRUE : FALSE);
    return {};
}

void WebView::apply_settings() {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(view_->get_Settings(&settings)) || !settings)
        return;
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsScriptEnabled(TRUE);
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    // A tab's dialogs are the browser's own (ScriptDialogs), which the component raises
    // ScriptDialogOpening for only while its own are off.
    settings->put_AreDefaultScriptDialogsEnabled(is_tab() ? FALSE : TRUE);
    // Only the chrome's page talks to the host.
    settings->put_IsWebMessageEnabled(role_ == webview::ViewRole::Chrome ? TRUE : FALSE);
    if (auto third = query<ICoreWebView2Settings3>(settings))
        third->put_AreBrowserAcceleratorKeysEnabled(TRUE);
    if (auto fourth = query<ICoreWebView2Settings4>(settings))
        fourth->put_IsGeneralAutofillEnabled(TRUE);
    if (auto fifth = query<ICoreWebView2Settings5>(settings))
        fifth->put_IsPinchZoomEnabled(FALSE);
    if (auto sixth = query<ICoreWebView2Settings6>(settings))
        sixth->put_IsSwipeNavigationEnabled(FALSE);
}

// window.ipc before every document's own scripts; waited for, so that the first document has it.
Status WebView::add_document_script() {
    struct Completion {
        bool done = false;
        HRESULT result = E_FAIL;
    };
    auto completion = std::make_shared<Completion>();
    auto done = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [completion](HRESULT result, LPCWSTR) -> HRESULT {
            completion->done = true;
            completion->result = result;
            return S_OK;
        });
    const HRESULT started = view_->AddScriptToExecuteOnDocumentCreated(
        wide(webview::kWebMessageIpcScript).c_str(), done.Get());
    if (FAILED(started))
        return com_error(started, "the ipc script was refused");
    if (!run_messages_until([&] { return completion->done; }, kCreationTimeoutMs))
        return Error{kFailed.code, "the ipc script was not added in time"};
    return status_of(completion->result, "the ipc script was refused");
}

void WebView::connect() {
    EventRegistrationToken token;
    // The tokens are not kept: the handlers live as long as the controller, which Close ends.
    view_->add_NavigationStarting(member_handler<ICoreWebView2NavigationStartingEventHandler>(
                                      &WebView::on_navigation_starting)
                                      .Get(),
                                  &token);
    view_->add_ContentLoading(
        member_handler<ICoreWebView2ContentLoadingEventHandler>(&WebView::on_content_loading).Get(),
        &token);
    view_->add_SourceChanged(
        member_handler<ICoreWebView2SourceChangedEventHandler>(&WebView::on_source_changed).Get(),
        &token);
    view_->add_NavigationCompleted(member_handler<ICoreWebView2NavigationCompletedEventHandler>(
                                       &WebView::on_navigation_completed)
                                       .Get(),
                                   &token);
    view_->add_DocumentTitleChanged(
        member_handler<ICoreWebView2DocumentTitleChangedEventHandler>(&WebView::on_title_changed)
            .Get(),
        &token);
    view_->add_NewWindowRequested(
        member_handler<ICoreWebView2NewWindowRequestedEventHandler>(&WebView::on_new_window).Get(),
        &token);
    view_->add_ProcessFailed(
        member_handler<ICoreWebView2ProcessFailedEventHandler>(&WebView::on_process_failed).Get(),
        &token);
    if (handlers_.web_message) {
        view_->add_WebMessageReceived(
            member_handler<ICoreWebView2WebMessageReceivedEventHandler>(&WebView::on_web_message)
                .Get(),
            &token);
    }
    if (auto second = query<ICoreWebView2_2>(view_)) {
        second->add_DOMContentLoaded(member_handler<ICoreWebView2DOMContentLoadedEventHandler>(
                                         &WebView::on_dom_content_loaded)
                                         .Get(),
                                     &token);
    }
    if (auto fifteenth = query<ICoreWebView2_15>(view_); fifteenth && handlers_.icon_changed) {
        fifteenth->add_FaviconChanged(
            member_handler<ICoreWebView2FaviconChangedEventHandler>(&WebView::on_icon_changed)
                .Get(),
            &token);
    }
    if (auto fourth = query<ICoreWebView2_4>(view_)) {
        fourth->add_DownloadStarting(
            member_handler<ICoreWebView2DownloadStartingEventHandler>(&WebView::on_download).Get(),
            &token);
    }
    if (is_tab()) {
        view_->add_ScriptDialogOpening(
            member_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(&WebView::on_script_dialog)
                .Get(),
            &token);
        view_->add_ContainsFullScreenElementChanged(
            member_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                &WebView::on_fullscreen_changed)
                .Get(),
            &token);
    }
    controller_->add_AcceleratorKeyPressed(
        handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [self = std::weak_ptr<WebView*>(self_)](
                ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                const auto view = self.lock();
                return view && args ? (*view)->on_accelerator_key(args) : S_OK;
            })
            .Get(),
        &token);
}

WebView::~WebView() {
    self_.reset();
    window_.clear_focus_target(this);
    if (fullscreen_)
        window_.set_fullscreen(false);
    // Their questions end before the view does; the page waits for nothing.
    dialogs_.reset();
    downloads_.reset();
    fullscreen_notice_.reset();
    filter_.reset();
    if (controller_)
        controller_->Close();
    view_.Reset();
    controller_.Reset();
    host_.reset();
}

RECT WebView::physical(const webview::Rect& bounds) const {
    const double scale = window_.scale_factor();
    const auto scaled = [scale](double value) {
        return static_cast<LONG>(std::lround(value * scale));
    };
    const LONG left = scaled(bounds.x);
    const LONG top = scaled(bounds.y);
    return {left, top, left + scaled(bounds.width), top + scaled(bounds.height)};
}

// --- events -----------------------------------------------------------------------------------

std::string WebView::current_source() const {
    CoString source;
    if (FAILED(view_->get_Source(source.out())))
        return {};
    return source.utf8();
}

HRESULT WebView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    if (!args)
        return S_OK;
    CoString uri;
    if (FAILED(args->get_Uri(uri.out())))
        return S_OK;  // the component goes on as it would without the handler
    const std::string address = uri.utf8();
    // The browser's own page loads without asking; any other load takes its place.
    const bool own_page = notice_loading_ && address.starts_with(webview::kHtmlDocumentPrefix);
    notice_navigating_ = own_page;
    if (!own_page) {
        notice_loading_ = false;
        if (handlers_.navigation_starting && !handlers_.navigation_starting(address)) {
            args->put_Cancel(TRUE);
            return S_OK;
        }
        starting_uri_ = address;
    }
    BOOL by_user = FALSE;
    if (SUCCEEDED(args->get_IsUserInitiated(&by_user)) && by_user) {
        origin_.user_asked();
        // A click on a link: a download it turns into is the user's.
        note_input();
    }
    loading_ = true;
    address_.load_changed(webview::LoadEvent::Started, nullptr);
    report_progress(true, kStartedProgress);
    return S_OK;
}

// The component gives no estimate of a load's progress, only its steps; these stand for them.
void WebView::report_progress(bool loading, double progress) {
    if (handlers_.load_progress)
        handlers_.load_progress(loading, progress);
}

HRESULT WebView::on_dom_content_loaded() {
    if (loading_)
        report_progress(true, kParsedProgress);
    return S_OK;
}

// The icon as PNG bytes; an empty one when the site has none.
HRESULT WebView::on_icon_changed() {
    auto icons = query<ICoreWebView2_15>(view_);
    if (!icons)
        return S_OK;
    auto done = handler<ICoreWebView2GetFaviconCompletedHandler>(
        [self = std::weak_ptr<WebView*>(self_)](HRESULT result, IStream* stream) -> HRESULT {
            const auto view = self.lock();
            if (!view || !(*view)->handlers_.icon_changed)
                return S_OK;
            std::string png;
            if (SUCCEEDED(result) && stream) {
                char buffer[16 * 1024];
                ULONG got = 0;
                // A site's icon is small; a stream that never ends is cut off.
                constexpr std::size_t kMaxIcon = 1024 * 1024;
                while (png.size() < kMaxIcon &&
                       SUCCEEDED(stream->Read(buffer, sizeof(buffer), &got)) && got > 0)
                    png.append(buffer, got);
                if (png.size() >= kMaxIcon)
                    png.clear();
            }
            (*view)->handlers_.icon_changed(png);
            return S_OK;
        });
    icons->GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT_PNG, done.Get());
    return S_OK;
}

HRESULT WebView::on_content_loading() {
    process_gone_ = false;
    // The browser's own page stands at the address it replaces.
    notice_document_ = std::exchange(notice_loading_, false);
    if (!notice_document_)
        crash_notice_ = false;
    if (dialogs_)
        dialogs_->new_document();
    if (downloads_)
        downloads_->new_document();
    report_progress(true, kCommittedProgress);
    origin_.committed();
    address_.load_changed(webview::LoadEvent::Committed,
                          notice_document_ ? notice_address_.c_str() : current_source().c_str());
    if (handlers_.content_loading)
        handlers_.content_loading();
    tell_waiting_title();
    return S_OK;
}

HRESULT WebView::on_source_changed(ICoreWebView2SourceChangedEventArgs* args) {
    // The browser's own page keeps the address it stands for.
    if (notice_loading_ || notice_document_)
        return S_OK;
    BOOL new_document = FALSE;
    if (args)
        args->get_IsNewDocument(&new_document);
    // A new document's address counts from its commit (ContentLoading); a change inside the
    // document (a fragment, pushState) counts now.
    if (!address_.uri_changed(current_source().c_str(), loading_ && new_document))
        return S_OK;
    if (!new_document)
        origin_.same_document(now_us());
    for (auto& handler : source_changed_)
        handler();
    tell_waiting_title();
    return S_OK;
}

HRESULT WebView::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    loading_ = false;
    address_.load_changed(webview::LoadEvent::Finished, nullptr);
    report_progress(false, 1.0);
    tell_waiting_title();
    if (handlers_.navigation_completed)
        handlers_.navigation_completed();
    BOOL success = TRUE;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    // The browser's own page never fails into another.
    if (!is_tab() || std::exchange(notice_navigating_, false) || notice_loading_ || !args ||
        FAILED(args->get_IsSuccess(&success)) || success ||
        FAILED(args->get_WebErrorStatus(&status)))
        return S_OK;
    // A network error of a web address shows the browser's own page in place of the
    // component's; it keeps the failed address, so that a reload tries it again. Addresses a tab
    // refuses, cancelled loads and downloads stay silent.
    const auto failure = load_failure(status);
    if (webview::shows_error_page(failure) && webview::tab_navigation_allowed(starting_uri_))
        show_notice(webview::error_page(starting_uri_, failure), starting_uri_, false);
    return S_OK;
}

void WebView::show_notice(const std::string& html, const std::string& address, bool crash) {
    if (address.empty())
        return;
    notice_address_ = address;
    crash_notice_ = crash;
    notice_loading_ = true;
    if (FAILED(view_->NavigateToString(wide(html).c_str())))
        notice_loading_ = false;
}

// A reload of the browser's own page loads the address it stands for.
bool WebView::reload_notice() {
    if (!notice_document_ || notice_loading_)
        return false;
    ignore(navigate(notice_address_));
    return true;
}

HRESULT WebView::on_title_changed() {
    // The crash notice has no title of the page's; the chrome keeps the page's.
    if (crash_notice_ && (notice_loading_ || notice_document_))
        return S_OK;
    if (!handlers_.title_changed || process_gone_ || !address_.title_changed())
        return S_OK;
    CoString title;
    if (FAILED(view_->get_DocumentTitle(title.out())))
        return S_OK;
    handlers_.title_changed(title.utf8());
    return S_OK;
}

void WebView::tell_waiting_title() {
    if (!address_.take_waiting_title() || !handlers_.title_changed || process_gone_ ||
        (crash_notice_ && (notice_loading_ || notice_document_)))
        return;
    CoString title;
    if (SUCCEEDED(view_->get_DocumentTitle(title.out())))
        handlers_.title_changed(title.utf8());
}

HRESULT WebView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (!args)
        return S_OK;
    // No window ever opens: handled without a new window, the script gets null.
    args->put_Handled(TRUE);
    // Chromium itself lets a page open one window per user gesture (it consumes the page's
    // activation); a request without one is a script's alone and reaches nobody.
    BOOL by_user = FALSE;
    args->get_IsUserInitiated(&by_user);
    CoString uri;
    if (!by_user || FAILED(args->get_Uri(uri.out())) || !handlers_.new_window)
        return S_OK;
    handlers_.new_window(uri.utf8());
    return S_OK;
}

HRESULT WebView::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    CoString text;
    // Only texts are messages; anything else is dropped.
    if (!args || FAILED(args->TryGetWebMessageAsString(text.out())))
        return S_OK;
    handlers_.web_message(text.utf8());
    return S_OK;
}

HRESULT WebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (!args || FAILED(args->get_ProcessFailedKind(&kind)))
        return S_OK;
    // The view's own document is gone with the renderer, or the whole browser with it; a frame's
    // process or a helper (GPU, utility) is the component's to restart.
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
        return S_OK;
    process_gone_ = true;
    if (handlers_.process_failed)
        handlers_.process_failed();
    if (!is_tab())
        return S_OK;
    if (fullscreen_)
        leave_fullscreen(false);
    // A renderer's end leaves the view able to load again: the notice takes the page's place at
    // its address, so that a reload brings the page back. Without its browser process the view
    // shows nothing any more; a cover says so.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
        host_->cover(wide(webview::kCrashHeading));
    else
        show_notice(webview::crash_notice(), address_.uri(), true);
    return S_OK;
}

HRESULT WebView::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    return dialogs_ ? dialogs_->on_opening(args, now_us()) : S_OK;
}

HRESULT WebView::on_download(ICoreWebView2DownloadStartingEventArgs* args) {
    if (downloads_)
        return downloads_->on_starting(args, now_us());
    const HRESULT placed = place_download(args);
    if (SUCCEEDED(placed) && args)
        reports_->watch(args);
    return placed;
}

void WebView::note_input() {
    if (downloads_)
        downloads_->user_input(now_us());
}

std::unique_ptr<QuestionBox> WebView::ask(const Question& question,
                                          std::function<void(bool, std::wstring)> answered) {
    RECT client{};
    GetClientRect(window_.hwnd(), &client);
    // Once answered, the keys go back to the page.
    auto then_focus = [self = std::weak_ptr<WebView*>(self_), answered = std::move(answered)](
                          bool accepted, std::wstring input) {
        answered(accepted, std::move(input));
        if (const auto view = self.lock(); view && (*view)->shown_)
            ignore((*view)->focus());
    };
    auto box = QuestionBox::open(window_.hwnd(), fullscreen_ ? client : placed_,
                                 window_.scale_factor(), question, std::move(then_focus));
    if (box)
        box->show(shown_);
    return box;
}

// The questions follow the tab: its place, whether it is shown, above it.
void WebView::place_questions() {
    RECT client{};
    GetClientRect(window_.hwnd(), &client);
    const RECT& area = fullscreen_ ? client : placed_;
    for (QuestionBox* box :
         {dialogs_ ? dialogs_->box() : nullptr, downloads_ ? downloads_->box() : nullptr}) {
        if (!box)
            continue;
        box->place(area);
        box->show(shown_);
    }
}

HRESULT WebView::on_fullscreen_changed() {
    BOOL full = FALSE;
    if (FAILED(view_->get_ContainsFullScreenElement(&full)))
        return S_OK;
    if (full && !fullscreen_ && shown_)
        enter_fullscreen();
    else if (!full && fullscreen_)
        leave_fullscreen(false);
    return S_OK;
}

void WebView::enter_fullscreen() {
    fullscreen_ = true;
    window_.set_fullscreen(true);
    lay_out();
    if (!fullscreen_notice_)
        fullscreen_notice_ = std::make_unique<FullscreenNotice>(window_.hwnd());
    fullscreen_notice_->show(window_.scale_factor());
}

void WebView::leave_fullscreen(bool ask_page) {
    if (!fullscreen_)
        return;
    fullscreen_ = false;
    if (fullscreen_notice_)
        fullscreen_notice_->hide();
    window_.set_fullscreen(false);
    lay_out();
    if (ask_page)
        ignore(execute_script("document.exitFullscreen()"));
}

// In fullscreen the view covers the whole window, above the others; else it lies where the host
// placed it.
void WebView::lay_out() {
    RECT area = placed_;
    if (fullscreen_) {
        GetClientRect(window_.hwnd(), &area);
        host_->place(area);
        SetWindowPos(host_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        host_->place(area);
    }
    controller_->put_Bounds(size_only(area));
    if (fullscreen_ && fullscreen_notice_)
        fullscreen_notice_->raise();
    place_questions();
}

// The host's shortcuts first (the accelerator-key handlers), then the browser's keys:
// print before the page, the component's own keys where Veska's table has them.
HRESULT WebView::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    const auto press = key_press(args);
    if (press && is_tab()) {
        origin_.input(now_us());
        note_input();
    }
    // Escape leaves a page's fullscreen, before the page and the host's shortcuts.
    if (press && fullscreen_ && press->code == VK_ESCAPE && !press->ctrl && !press->alt) {
        args->put_Handled(TRUE);
        leave_fullscreen(true);
        return S_OK;
    }
    AcceleratorKeyEvent event(args);
    for (auto& handler : key_handlers_) {
        ignore(handler(event));
        if (event.handled())
            return S_OK;
    }
    if (!press)
        return S_OK;
    // The browser's own page reloads the address it stands for, not itself.
    if (is_tab() && notice_document_) {
        const auto action = webview::browser_action(*press, webview::KeyStage::PageUnused);
        if (action == webview::BrowserAction::Reload ||
            action == webview::BrowserAction::ReloadBypassingCache) {
            args->put_Handled(TRUE);
            reload_notice();
            return S_OK;
        }
    }
    if (is_tab() && webview::browser_action(*press, webview::KeyStage::BeforePage) ==
                        webview::BrowserAction::Print) {
        if (auto printing = query<ICoreWebView2_16>(view_)) {
            args->put_Handled(TRUE);
            // One print preview per press: a key held down repeats, and prints nothing more.
            if (!key_repeated(args))
                printing->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER);
            return S_OK;
        }
    }
    if (!component_key_allowed(*press, is_tab()))
        refuse_component_key(args);
    return S_OK;
}

// --- calls ------------------------------------------------------------------------------------

Status WebView::set_bounds(const webview::Rect& bounds) {
    placed_ = physical(bounds);
    // In fullscreen the place is kept for the return; the view goes on covering the window.
    if (fullscreen_) {
        lay_out();
        return {};
    }
    host_->place(placed_);
    place_questions();
    return status_of(controller_->put_Bounds(size_only(placed_)));
}

Status WebView::set_visible(bool visible) {
    shown_ = visible;
    // A tab sent to the background leaves fullscreen.
    if (!visible)
        leave_fullscreen(true);
    host_->show(visible);
    place_questions();
    return status_of(controller_->put_IsVisible(visible ? TRUE : FALSE));
}

Status WebView::focus() {
    // Activating the window again gives the focus back here.
    window_.set_focus_target(this, [self = std::weak_ptr<WebView*>(self_)] {
        if (auto view = self.lock())
            (*view)->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    });
    return status_of(controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
}

Status WebView::navigate(std::string_view uri) {
    origin_.user_asked();
    note_input();
    address_.load_requested();
    return status_of(view_->Navigate(wide(uri).c_str()));
}

Status WebView::reload() {
    if (reload_notice())
        return {};
    origin_.user_asked();
    note_input();
    return status_of(view_->Reload());
}

Status WebView::go_back() {
    origin_.user_asked();
    note_input();
    return status_of(view_->GoBack());
}

Status WebView::go_forward() {
    origin_.user_asked();
    note_input();
    return status_of(view_->GoForward());
}

Status WebView::stop() {
    return status_of(view_->Stop());
}

Status WebView::execute_script(std::string_view script) {
    return status_of(view_->ExecuteScript(wide(script).c_str(), nullptr));
}

Expected<std::string> WebView::source() {
    if (address_.uri().empty())
        return kFailed;
    return address_.uri();
}

Status WebView::set_memory_level(webview::MemoryLevel level) {
    auto levels = query<ICoreWebView2_19>(view_);
    if (!levels)
        return kNotSupported;
    return status_of(levels->put_MemoryUsageTargetLevel(
        level == webview::MemoryLevel::Low ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW
                                           : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL));
}

Status WebView::open_download_list(const webview::Rect&) {
    auto downloads = query<ICoreWebView2_9>(view_);
    if (!downloads)
        return kNotSupported;
    return status_of(downloads->OpenDefaultDownloadDialog());
}

Status WebView::cover(std::string_view text) {
    host_->cover(wide(text));
    return {};
}

Status WebView::add_source_changed_handler(std::function<void()> handler) {
    source_changed_.push_back(std::move(handler));
    return {};
}

Status WebView::add_accelerator_key_handler(webview::AcceleratorKeyHandler handler) {
    key_handlers_.push_back(std::move(handler));
    return {};
}

Status WebView::add_request_filter(std::shared_ptr<webview::BlockerFlag> flag,
                                   webview::RequestFilterHandlers handlers) {
    if (filter_)
        return kInvalidState;  // one filter per view
    auto installed =
        RequestFilter::install(view_, environment_->get(), std::move(flag), std::move(handlers));
    if (!installed)
        return installed.error();
    filter_ = std::move(installed).value();
    return {};
}

Expected<std::shared_ptr<webview::Profile>> WebView::profile() {
    return extension_profile(view_);
}

}  // namespace veska::webview2
