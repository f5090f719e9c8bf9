/*
 * Stands in for a browser view so that code written against the WebView2 COM interfaces can run
 * without a real browser. Two sides meet in one object: the program under test calls the COM
 * overrides to register handlers and to steer the view, while test commands call the plain void
 * methods to play the part of the page and the runtime. The private state joins them, with one
 * handler list for each add_ method beside the current source, title, icon, filters and
 * full-screen flag. A handler has to be registered before the command that raises its event, or it
 * has nothing to receive.
 */
#pragma once
// The simulated core web view: navigation as a chain of the runtime's events, scripts,
// filters, DevTools calls and the events the commands raise.

#include <string>
#include <vector>

#include "fake.hpp"

namespace fake {

class Profile;

// Interface methods that are not overridden here fall to the stub base. Each override must match
// the SDK signature exactly, since the override keyword turns a mismatch into a compile error
// instead of a silent fall back to the stub.
class WebView : public Object<Stub_ICoreWebView2_22> {
  public:
    WebView(int number, Environment* environment);
    // Only sets the flag. It releases nothing and leaves the handler lists as they are, so object
    // lifetime remains a matter of COM references.
    void close() { closed_ = true; }

    // What the commands raise.
    void navigation(const std::string& uri, bool by_user);
    void web_message(const std::string& text);
    void resource_request(const std::string& uri);
    void socket(const std::string& uri);
    void download(const std::string& name);
    // A navigation to uri that fails with the WebErrorStatus status.
    void failed_navigation(const std::string& uri, int status);
    // The page asks for a dialog of COREWEBVIEW2_SCRIPT_DIALOG_KIND kind.
    void script_dialog(int kind, const std::string& message, const std::string& initial);
    // The event for this carries no value of its own; a handler asks
    // get_ContainsFullScreenElement. The flag therefore has to be stored before the handlers run,
    // or they would read the previous state.
    void fullscreen(bool full);
    void process_failed(int kind);
    void new_window(const std::string& uri, bool by_user);
    // The same order matters here: a title handler reads the new text back through
    // get_DocumentTitle, so title_ must be current by the time it is called.
    void set_title(const std::string& title);
    void icon(const std::string& png);

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    // The string handed out belongs to the caller, who by COM convention frees it with
    // CoTaskMemFree. It must be a fresh task-allocator copy, never a pointer into source_. The
    // same holds for get_DocumentTitle.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                     EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                                 EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                                EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                     EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler*,
                                                     EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                                EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler*, EventRegistrationToken*) override;
    // In WebView2 a WebResourceRequested handler hears nothing until a filter matches the address,
    // so registering the handler alone is not enough.
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE GoBack() override;
    HRESULT STDMETHODCALLTYPE GoForward() override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    // The method is a protocol name such as Network.setBlockedURLs and the parameters are JSON
    // text. This is the route by which blocked_sockets_ is set, which ties the call to socket().
    HRESULT STDMETHODCALLTYPE
    CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                               ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                   EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override;
    HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override;
    HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE add_FaviconChanged(ICoreWebView2FaviconChangedEventHandler*,
                                                 EventRegistrationToken*) override;
    // The image comes back through the completion handler and not through the return value, which
    // only reports whether the call was accepted.
    HRESULT STDMETHODCALLTYPE GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT format,
                                         ICoreWebView2GetFaviconCompletedHandler* done) override;
    HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override;
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                      EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE
    add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                         EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* full) override;

  private:
    bool filtered(const std::string& uri) const;
    // Takes both the initiator flag and an error status, which together cover the arguments of
    // navigation() and failed_navigation(), so one chain can serve good and failed loads.
    void load(const std::string& uri, bool by_user, int error_status);
    // Keeps the trailing space, so text can be appended directly: view 3 gives "3 ".
    std::string prefix() const { return std::to_string(number_) + " "; }

    int number_;
    // A bare pointer, so the member itself holds no reference and the environment has to outlive
    // its use here.
    Environment* environment_;
    bool closed_ = false;
    std::string source_;
    std::string title_;
    // Holds strings only; a resource context or request source kind has no field of its own here.
    std::vector<std::string> filters_;
    std::vector<std::string> blocked_sockets_;  // Network.setBlockedURLs
    Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_;
    Handlers<ICoreWebView2SourceChangedEventHandler> source_changed_;
    Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    Handlers<ICoreWebView2DocumentTitleChangedEventHandler> title_changed_;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
    Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_;
    Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
    Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting_;
    Handlers<ICoreWebView2DOMContentLoadedEventHandler> dom_content_loaded_;
    Handlers<ICoreWebView2FaviconChangedEventHandler> favicon_changed_;
    Handlers<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_;
    Handlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullscreen_changed_;
    // Image bytes, not text. The string carries its own length, so zero bytes inside the image do
    // no harm as long as it is never treated as a C string.
    std::string icon_;
    bool fullscreen_ = false;
};

// The downloads this process started, by number from 1 (those cancelled included), and what
// the commands make of them.
void download_progress(int number, long long received, long long total);
// Free functions because the numbering spans the process and not one view. If download 1 is
// cancelled, the next one is still 2.
void download_state(int number, int state, int reason);

}  // namespace fake
