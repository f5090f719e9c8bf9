#pragma once
// One WebView2 controller in its own child window of the main window, as the contract's web
// view: made and driven by the host, reporting through the handlers it was created with.

#include <memory>
#include <optional>
#include <vector>

#include "backends/webview2/com.hpp"
#include "backends/webview2/view/environment.hpp"
#include "contract/webview.hpp"
#include "webview/behaviour/committed_address.hpp"
#include "webview/behaviour/navigation_origin.hpp"

namespace veska::webview2 {

class DownloadAdmission;
class DownloadReports;
class FullscreenNotice;
class MainWindow;
class QuestionBox;
class RequestFilter;
class ScriptDialogs;
class ViewHost;
struct Question;

class WebView : public webview::WebView {
  public:
    // Makes the child window and the controller in environment and waits for the component.
    static Expected<std::unique_ptr<WebView>> create(MainWindow& window,
                                                     std::shared_ptr<Environment> environment,
                                                     const webview::ViewOptions& options,
                                                     webview::Handlers handlers,
                                                     std::shared_ptr<DownloadReports> reports);
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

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
    bool source_started_by_user() override { return origin_.by_user(); }
    Status set_memory_level(webview::MemoryLevel level) override;
    // The component's own download list, which places itself; the anchor is not used.
    Status open_download_list(const webview::Rect& anchor) override;
    // The component gives no session state (no call returns or restores a view's history): a
    // reopened tab loads its address afresh.
    Expected<std::string> session_state() override { return kNotSupported; }
    Status restore_session(std::string_view) override { return kNotSupported; }
    std::shared_ptr<webview::Environment> environment() override { return environment_; }
    Status cover(std::string_view text) override;

    Status add_source_changed_handler(std::function<void()> handler) override;
    Status add_accelerator_key_handler(webview::AcceleratorKeyHandler handler) override;
    Status add_request_filter(std::shared_ptr<webview::BlockerFlag> flag,
                              webview::RequestFilterHandlers handlers) override;
    Expected<std::shared_ptr<webview::Profile>> profile() override;

  private:
    WebView(MainWindow& window, std::shared_ptr<Environment> environment,
            webview::Handlers handlers, std::shared_ptr<DownloadReports> reports);
    Status make_controller(const RECT& bounds, bool visible);
    void apply_settings();
    Status add_document_script();
    void connect();
    RECT physical(const webview::Rect& bounds) const;
    bool is_tab() const { return role_ == webview::ViewRole::Tab; }

    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_content_loading();
    HRESULT on_source_changed(ICoreWebView2SourceChangedEventArgs* args);
    HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    HRESULT on_title_changed();
    HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
    HRESULT on_dom_content_loaded();
    HRESULT on_icon_changed();
    HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
    HRESULT on_download(ICoreWebView2DownloadStartingEventArgs* args);
    HRESULT on_fullscreen_changed();
    void note_input();

    // The browser's own pages in place of the page, at its address (error_page, crash_notice).
    void show_notice(const std::string& html, const std::string& address, bool crash);
    bool reload_notice();
    // A page's fullscreen covers the window; leaving asks the page to leave it too when
    // ask_page is set, and lays the view out again at once either way.
    void enter_fullscreen();
    void leave_fullscreen(bool ask_page);
    void lay_out();
    std::unique_ptr<QuestionBox> ask(const Question& question,
                                     std::function<void(bool, std::wstring)> answered);
    void place_questions();
    void report_progress(bool loading, double progress);
    std::string current_source() const;
    void tell_waiting_title();

    // A handler of the component that calls the method on this view while it exists: the
    // component may still hold the handler after the view has gone.
    template <class Interface, class Method>
    ComPtr<Interface> member_handler(Method method);

    MainWindow& window_;
    std::shared_ptr<Environment> environment_;
    webview::Handlers handlers_;
    webview::ViewRole role_ = webview::ViewRole::Tab;
    std::shared_ptr<WebView*> self_;  // what the component's handlers reach the view through
    std::unique_ptr<ViewHost> host_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    std::unique_ptr<RequestFilter> filter_;
    std::vector<std::function<void()>> source_changed_;
    std::vector<webview::AcceleratorKeyHandler> key_handlers_;
    webview::CommittedAddress address_;  // what source() reports
    webview::NavigationOrigin origin_;
    bool loading_ = false;
    bool process_gone_ = false;
    std::shared_ptr<DownloadReports> reports_;
    std::unique_ptr<DownloadAdmission> downloads_;  // tabs only
    std::unique_ptr<ScriptDialogs> dialogs_;        // tabs only
    std::unique_ptr<FullscreenNotice> fullscreen_notice_;
    RECT placed_{};  // where the host placed the view (physical pixels)
    bool shown_ = true;
    bool fullscreen_ = false;
    std::string starting_uri_;  // of the navigation under way
    // The browser's own page: being loaded, or shown; at the address it stands for.
    bool notice_loading_ = false;
    bool notice_navigating_ = false;  // the navigation under way is the browser's page
    bool notice_document_ = false;
    bool crash_notice_ = false;
    std::string notice_address_;
};

}  // namespace veska::webview2
