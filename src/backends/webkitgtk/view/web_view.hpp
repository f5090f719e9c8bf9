#pragma once
// One WebKitWebView as the contract's web view: laid into the main window's overlay, driven by
// the host, reporting through the handlers it was created with.

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "backends/webkitgtk/tools/downloads.hpp"
#include "backends/webkitgtk/view/web_context.hpp"
#include "contract/webview.hpp"
#include "webview/behaviour/committed_address.hpp"
#include "webview/behaviour/download_gate.hpp"
#include "webview/behaviour/navigation_origin.hpp"
#include "webview/behaviour/popup_gate.hpp"
#include "webview/behaviour/script_dialog_guard.hpp"
#include "webview/behaviour/user_activation.hpp"
#include "webview/keys/browser_keys.hpp"
#include "webview/pages/notice_pages.hpp"

namespace veska::webkitgtk {

class ChromePainting;
class DownloadPrompt;
class FindBar;
class LeavePrompt;
class MainWindow;
class PrintDialog;
class ViewCover;
class ViewRequestFilter;

class GtkWebView : public webview::WebView {
  public:
    static Expected<std::unique_ptr<GtkWebView>> create(
        MainWindow& window, std::shared_ptr<ContextState> state, Downloads& downloads,
        ChromePainting& painting, const webview::ViewOptions& options, webview::Handlers handlers);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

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
    Status open_download_list(const webview::Rect& anchor) override;
    Expected<std::string> session_state() override;
    Status restore_session(std::string_view state) override;
    std::shared_ptr<webview::Environment> environment() override;
    Status cover(std::string_view text) override;

    Status add_source_changed_handler(std::function<void()> handler) override;
    Status add_accelerator_key_handler(webview::AcceleratorKeyHandler handler) override;
    Status add_request_filter(std::shared_ptr<webview::BlockerFlag> flag,
                              webview::RequestFilterHandlers handlers) override;
    Expected<std::shared_ptr<webview::Profile>> profile() override;
    // In web_view_extensions.cpp.
    Status click_extension_action(std::string_view extension, const webview::Rect& anchor,
                                  std::uint32_t tab) override;
    Status open_extension_options(std::string_view extension, const webview::Rect& room) override;
    Status close_extension_page() override;
    // Appends the extensions' items for what was clicked; false when there are none.
    bool add_extension_menu_items(WebKitContextMenu* menu, WebKitHitTestResult* hit);

    // The engine's view, for the extensions' scripts in a tab.
    WebKitWebView* engine_view() const { return web_view(); }
    // Called once, when the view's first page has finished loading.
    void when_loaded(std::function<void()> callback) { loaded_ = std::move(callback); }
    // Makes a tab view ahead in the tab context, for the next new tab (see SpareView).
    static void prepare_spare(ContextState& state);

  private:
    GtkWebView(MainWindow& window, std::shared_ptr<ContextState> state, Downloads& downloads,
               ChromePainting& painting, webview::Handlers handlers);
    void connect(gpointer instance, const char* signal, GCallback callback);
    WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(view_.get()); }

    void on_load_changed(WebKitLoadEvent event);
    bool on_load_failed(WebKitLoadEvent event, const char* uri, const GError* error);
    void show_error_page(const std::string& address, webview::LoadFailure failure);
    bool proxy_answered();  // the committed document is a proxy's, not the site's
    void show_crash_notice();
    void tell_waiting_title();  // after the address: a title that waited for its commit
    bool main_document(WebKitNavigationAction* action, const std::string& uri);
    void load(const std::string& uri);
    void reload_page(bool bypass_cache);
    bool on_key_press(const GdkEventKey& event);
    bool on_unused_key(const GdkEventKey& event);
    bool on_button(const GdkEventButton& event);
    bool act(webview::BrowserAction action);
    void request_new_window(WebKitNavigationAction* action);
    bool is_tab() const { return role_ == webview::ViewRole::Tab; }
    bool is_chrome() const { return role_ == webview::ViewRole::Chrome; }
    bool act_in_tab(webview::BrowserAction action);  // find, print, stop: tabs only
    // The user pressed a key or a mouse button here, or had the view load or move in history.
    void note_user_input();

    // Find, print, page dialogs and fullscreen of a tab view (tab_view_tools.cpp).
    void connect_tab_tools();
    FindBar& find_bar();
    LeavePrompt& leave_prompt();
    void print(WebKitPrintOperation* operation);
    void enter_fullscreen();
    void leave_fullscreen(bool ask_page);
    // The downloads the tab's pages start (webview/behaviour/download_gate.hpp).
    Downloads::Admission admit_download();
    DownloadPrompt& download_prompt();
    void download_document_changed();

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);

    MainWindow& window_;
    std::shared_ptr<ContextState> state_;
    Downloads& downloads_;
    ChromePainting& painting_;
    // A tab shows the browser's error and crash pages and has the tab's own tools.
    webview::ViewRole role_ = webview::ViewRole::Tab;
    webview::Handlers handlers_;
    GObjectPtr<GtkWidget> view_;
    GObjectPtr<WebKitUserContentManager> own_content_;  // the UI view's, never shared
    std::vector<std::function<void()>> source_changed_;
    std::vector<webview::AcceleratorKeyHandler> key_handlers_;
    std::vector<SignalConnection> signals_;
    std::unique_ptr<ViewRequestFilter> filter_;  // released before the view
    std::function<void()> loaded_;
    std::unique_ptr<FindBar> find_bar_;  // these released before the view
    std::unique_ptr<LeavePrompt> leave_prompt_;
    std::unique_ptr<PrintDialog> print_dialog_;
    std::unique_ptr<DownloadPrompt> download_prompt_;
    std::unique_ptr<ViewCover> cover_;
    webview::UserActivation activation_;
    webview::ScriptDialogGuard dialogs_;
    webview::Rect bounds_;
    bool shown_ = true;
    bool fullscreen_ = false;
    // The address of the last load this view started itself, until WebKit asks about it.
    std::string started_uri_;
    webview::CommittedAddress address_;  // what source() reports
    webview::NavigationOrigin origin_;   // who started the navigation of that address
    webview::PopupGate popups_;          // one new window per user gesture
    webview::DownloadGate download_gate_;
    bool process_gone_ = false;  // the web process died; keys have no page to go to
    // The crash notice is on its way, or it is the document shown: its title is not the page's.
    bool notice_loading_ = false;
    bool notice_document_ = false;
    // The browser's error page is on its way: its document is the browser's, not a proxy's.
    bool error_page_loading_ = false;
    bool notice_shown() const { return notice_loading_ || notice_document_; }
    // A key press as WebKit hands it back: the same event again.
    struct KeyMark {
        guint32 time = 0;
        guint16 keycode = 0;
        guint state = 0;
        bool matches(const GdkEventKey& event) const {
            return time == event.time && keycode == event.hardware_keycode && state == event.state;
        }
    };
    static KeyMark mark_of(const GdkEventKey& event) {
        return {event.time, event.hardware_keycode, event.state};
    }
    // Finds a press handed back and forgets it with the older ones, which the page kept.
    bool take_passed(const GdkEventKey& event);
    // The key presses that went on to the page, oldest first. WebKit answers them in order and
    // hands back each one the page leaves unused.
    std::deque<KeyMark> passed_keys_;
    // The press handed back just now, for the handler that runs after WebKit's own.
    std::optional<KeyMark> unused_key_;
};

}  // namespace veska::webkitgtk
