// The simulated controller and core web view, their settings and the events' arguments.

#include "view.hpp"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>

#include "environment.hpp"

namespace fake {

std::string response_text(ICoreWebView2WebResourceResponse* response);
bool wildcard(const std::string& pattern, const std::string& text);

namespace {

// NavigateToString builds its address with this prefix and load() looks for it to choose the
// title, so both have to use the same text.
constexpr char kHtmlPrefix[] = "data:text/html;charset=utf-8;base64,";

std::string on_off(BOOL value) {
    return value ? "1" : "0";
}

// Keeps no value: each put writes a line such as "setting 1 IsScriptEnabled=1". get_Settings makes
// a new object at each call, which loses nothing because the prefix is all the state there is.
class Settings : public Object<Stub_ICoreWebView2Settings6> {
  public:
    explicit Settings(int number) : prefix_("setting " + std::to_string(number) + " ") {}
// #name puts the macro's argument into the record as text, so the spelling in the list below is
// what the log shows. It must also match the interface's put_ method, or override does not
// compile.
#define FAKE_SETTING(name)                                      \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override { \
        record(prefix_ + #name + "=" + on_off(value));          \
        return S_OK;                                            \
    }
    FAKE_SETTING(IsScriptEnabled)
    FAKE_SETTING(IsWebMessageEnabled)
    FAKE_SETTING(AreDefaultScriptDialogsEnabled)
    FAKE_SETTING(IsStatusBarEnabled)
    FAKE_SETTING(AreDevToolsEnabled)
    FAKE_SETTING(AreDefaultContextMenusEnabled)
    FAKE_SETTING(IsZoomControlEnabled)
    FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
    FAKE_SETTING(IsGeneralAutofillEnabled)
    FAKE_SETTING(IsPinchZoomEnabled)
    FAKE_SETTING(IsSwipeNavigationEnabled)
#undef FAKE_SETTING

  private:
    std::string prefix_;
};

// load() shows it to the handlers and then reads cancelled(), so a put_Cancel counts if it is made
// during the raise, and the last value put wins.
class NavigationStarting : public Object<Stub_ICoreWebView2NavigationStartingEventArgs> {
  public:
    NavigationStarting(std::string uri, bool by_user) : uri_(std::move(uri)), by_user_(by_user) {}
    bool cancelled() const { return cancel_; }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_copy(widen(uri_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) override {
        *by_user = by_user_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override {
        *redirected = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }

  private:
    std::string uri_;
    bool by_user_;
    bool cancel_ = false;
};

// Raised by load() alone, which replaces the whole document, hence the fixed TRUE.
class SourceChanged : public Object<Stub_ICoreWebView2SourceChangedEventArgs> {
  public:
    HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override {
        *value = TRUE;
        return S_OK;
    }
};

// Tells a handler whether the content is the error page; load() sets the flag for an error status
// of 0 or more.
class ContentLoading : public Object<Stub_ICoreWebView2ContentLoadingEventArgs> {
  public:
    explicit ContentLoading(bool error_page) : error_page_(error_page) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
        *value = error_page_ ? TRUE : FALSE;
        return S_OK;
    }

  private:
    bool error_page_;
};

// status < 0: a success.
class NavigationCompleted : public Object<Stub_ICoreWebView2NavigationCompletedEventArgs> {
  public:
    // load() hands its error_status through: -1 gives success and status 0, 9 gives a failure with
    // status 9, and 0 is a failure too, although its status reads the same as a success.
    explicit NavigationCompleted(int status) : status_(status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        *value = status_ < 0 ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        *status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status_ < 0 ? 0 : status_);
        return S_OK;
    }

  private:
    int status_;
};

// Runs its task once, when completed.
class Deferral : public Object<Stub_ICoreWebView2Deferral> {
  public:
    explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        // The task is moved out and the member cleared before it runs, so a second Complete(),
        // even one made from inside the task, finds nothing to do. The standard leaves a
        // moved-from std::function unspecified, hence the explicit nullptr.
        if (auto done = std::move(done_)) {
            done_ = nullptr;
            done();
        }
        return S_OK;
    }

  private:
    std::function<void()> done_;
};

// Carries a dialog's answer back: handlers set it through Accept and put_ResultText, and
// script_dialog() reads it with result(). If neither is called, it stays "accepted=0 text=".
class ScriptDialogArgs : public Object<Stub_ICoreWebView2ScriptDialogOpeningEventArgs> {
  public:
    ScriptDialogArgs(int kind, std::string message, std::string initial)
        : kind_(kind), message_(std::move(message)), initial_(std::move(initial)) {}
    bool deferred() const { return deferred_; }
    std::string result() const {
        return std::string("accepted=") + (accepted_ ? "1" : "0") +
               " text=" + narrow(text_.c_str());
    }
    // To be set before the handlers run, since one of them may take a deferral and complete it
    // while the event is still being raised.
    void on_complete(std::function<void()> done) { done_ = std::move(done); }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_copy(L"https://example.com/");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
        *kind = static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(kind_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
        *message = co_copy(widen(message_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
        *text = co_copy(widen(initial_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
        *text = co_copy(text_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
        // Null counts as an empty text; a std::wstring must not be assigned from a null pointer.
        text_ = text ? text : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Accept() override {
        accepted_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        deferred_ = true;
        // with() drops the creator's reference when the raise is over, perhaps long before
        // Complete(). The deferral's task therefore has a reference of its own and gives it back
        // last, after done_ has read the answer.
        AddRef();
        *deferral = make<Deferral>([this] {
            if (done_)
                done_();
            Release();
        });
        return S_OK;
    }

  private:
    int kind_;
    std::string message_;
    std::string initial_;
    std::wstring text_;
    bool accepted_ = false;
    bool deferred_ = false;
    std::function<void()> done_;
};

// A download as the program sees it. It moves no data itself: download_progress() and
// download_state() feed it numbers, which it stores and announces to its handlers.
class DownloadOperation : public Object<Stub_ICoreWebView2DownloadOperation> {
  public:
    void progress(INT64 received, INT64 total) {
        // Stored before the raise, because the handlers get null event arguments and have to ask
        // the sender for the numbers.
        received_ = received;
        total_ = total;
        bytes_.raise(static_cast<ICoreWebView2DownloadOperation*>(this),
                     static_cast<IUnknown*>(nullptr));
    }
    void change(int state, int reason) {
        // State and reason are both in place before the raise, so a handler told of an
        // interruption can read its reason at once.
        state_ = static_cast<COREWEBVIEW2_DOWNLOAD_STATE>(state);
        reason_ = static_cast<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(reason);
        state_changed_.raise(static_cast<ICoreWebView2DownloadOperation*>(this),
                             static_cast<IUnknown*>(nullptr));
    }
    HRESULT STDMETHODCALLTYPE
    add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                             EventRegistrationToken* token) override {
        return bytes_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override {
        return bytes_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        return state_changed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
        return state_changed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* received) override {
        *received = received_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* total) override {
        *total = total_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
        *state = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
        *reason = reason_;
        return S_OK;
    }

  private:
    INT64 received_ = 0;
    INT64 total_ = 0;
    COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    Handlers<ICoreWebView2BytesReceivedChangedEventHandler> bytes_;
    Handlers<ICoreWebView2StateChangedEventHandler> state_changed_;
};

// Every download's operation, by number from 1; they stay for the process.
std::vector<DownloadOperation*>& operations() {
    // The list keeps the reference that make gave for each operation and nothing is removed from
    // it. Download n therefore stays at index n - 1, which download_progress() and
    // download_state() rely on.
    static std::vector<DownloadOperation*> list;
    return list;
}

// Brings the handlers' answer back to new_window(), which records it and opens nothing in either
// case.
class NewWindow : public Object<Stub_ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    NewWindow(std::string uri, bool by_user) : uri_(std::move(uri)), by_user_(by_user) {}
    bool handled() const { return handled_; }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_copy(widen(uri_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) override {
        *by_user = by_user_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_ ? TRUE : FALSE;
        return S_OK;
    }

  private:
    std::string uri_;
    bool by_user_;
    bool handled_ = false;
};

// Offers the message as a string in every case, so a handler's path for messages of another type
// is not reached through it.
class WebMessage : public Object<Stub_ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    explicit WebMessage(std::string text) : text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        *text = co_copy(widen(text_));
        return S_OK;
    }

  private:
    std::string text_;
};

// Passes the number given to process_failed() on as the failure kind, without checking that the
// enumeration has such a value.
class ProcessFailed : public Object<Stub_ICoreWebView2ProcessFailedEventArgs> {
  public:
    explicit ProcessFailed(int kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        *kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind_);
        return S_OK;
    }

  private:
    int kind_;
};

// The request part of ResourceRequested, which owns it. Its method reads GET for any address.
class Request : public Object<Stub_ICoreWebView2WebResourceRequest> {
  public:
    explicit Request(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        *uri = co_copy(widen(uri_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        *method = co_copy(L"GET");
        return S_OK;
    }

  private:
    std::string uri_;
};

class ResourceRequested : public Object<Stub_ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    // The reference from make is held until the destructor, so the request lives at least as long
    // as these arguments.
    explicit ResourceRequested(std::string uri) : request_(make<Request>(std::move(uri))) {}
    ~ResourceRequested() override {
        request_->Release();
        if (response_)
            response_->Release();
    }
    ICoreWebView2WebResourceResponse* response() const { return response_; }
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        *request = request_;
        // The caller gets a reference of its own and must release it. Without this, that release
        // would use up the one the destructor gives back.
        request_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        // The new response is referenced before the old one is released, so putting the same
        // object again does not destroy it in between. Putting null clears the response, and
        // resource_request() then records "network".
        if (response)
            response->AddRef();
        if (response_)
            response_->Release();
        response_ = response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT;
        return S_OK;
    }

  private:
    Request* request_;
    ICoreWebView2WebResourceResponse* response_ = nullptr;
};

// Handlers may change the path, claim the download or cancel it, and download() reads the outcome
// when they are done. The operation is held without a reference of its own; the list in
// operations() keeps it alive.
class DownloadStarting : public Object<Stub_ICoreWebView2DownloadStartingEventArgs> {
  public:
    DownloadStarting(std::wstring path, DownloadOperation* operation)
        : path_(std::move(path)), operation_(operation) {}
    const std::wstring& path() const { return path_; }
    bool handled() const { return handled_; }
    bool cancelled() const { return cancel_; }
    bool deferred() const { return deferred_; }
    void on_complete(std::function<void()> done) { done_ = std::move(done); }
    HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
        *operation = operation_;
        operation_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        deferred_ = true;
        // As with the dialog's deferral, the extra reference carries the arguments past the end of
        // with(). It is given back after done_, which still reads the path and both flags.
        AddRef();
        *deferral = make<Deferral>([this] {
            if (done_)
                done_();
            Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        *cancel = cancel_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        *path = co_copy(path_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        // Null becomes an empty path. CreateFileW fails on that, so such a download leaves no
        // file.
        path_ = path ? path : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }

  private:
    std::wstring path_;
    DownloadOperation* operation_;
    bool handled_ = false;
    bool cancel_ = false;
    bool deferred_ = false;
    std::function<void()> done_;
};

// A key press on its way through the handlers. component_ starts as true, meaning the browser may
// act on the key itself until a handler turns that off; handled_ is a separate answer, and
// press_key() records both.
class KeyPressed : public Object<Stub_ICoreWebView2AcceleratorKeyPressedEventArgs2> {
  public:
    KeyPressed(UINT key, bool repeated) : key_(key), repeated_(repeated) {}
    HRESULT STDMETHODCALLTYPE
    get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
        *status = {};
        // The other fields stay zero. A held key differs from a first press in WasKeyDown alone,
        // as the repeat count is 1 for both.
        status->RepeatCount = 1;
        status->WasKeyDown = repeated_ ? TRUE : FALSE;
        return S_OK;
    }
    bool handled() const { return handled_; }
    bool component() const { return component_; }
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
        *kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
        *key = key_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        *handled = handled_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* enabled) override {
        *enabled = component_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL enabled) override {
        component_ = enabled != FALSE;
        return S_OK;
    }

  private:
    UINT key_;
    bool repeated_;
    bool handled_ = false;
    bool component_ = true;
};

// Runs the object through the handlers and lets it go.
template <class Args, class Raise>
void with(Args* args, Raise raise) {
    // args arrives with the one reference from make. It outlives the Release below only if a
    // handler or a deferral has taken another, so raise must not store the bare pointer without
    // one.
    raise(args);
    args->Release();
}

}  // namespace

// --- controller -----------------------------------------------------------------------------

Controller::Controller(int number, HWND parent, Environment* environment)
    : number_(number), parent_(parent), view_(make<WebView>(number, environment)) {}

HRESULT Controller::get_IsVisible(BOOL* visible) {
    *visible = visible_;
    return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
    visible_ = visible;
    // Written at each call, even when the visibility does not change.
    record("visible " + std::to_string(number_) + " " + on_off(visible));
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
    *bounds = bounds_;
    return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
    bounds_ = bounds;
    // Where the view's window lies in the main window's client area, and the controller's size.
    RECT window{};
    GetWindowRect(parent_, &window);
    // GetWindowRect gives screen coordinates, hence HWND_DESKTOP as the source. The rectangle is
    // passed as its two corner points, which is what the count of 2 stands for.
    MapWindowPoints(HWND_DESKTOP, GetAncestor(parent_, GA_ROOT), reinterpret_cast<POINT*>(&window),
                    2);
    // Position comes from the parent window, size from the argument. With the parent's corner at
    // screen 100,80, the root's client area starting at 90,50 and bounds of 0,0,400,300,
    // controller 1 records "bounds 1 10 30 400 300".
    record("bounds " + std::to_string(number_) + " " + std::to_string(window.left) + " " +
           std::to_string(window.top) + " " + std::to_string(bounds.right - bounds.left) + " " +
           std::to_string(bounds.bottom - bounds.top));
    return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    // The record is the whole effect; the keyboard focus stays where it is.
    record("focus " + std::to_string(number_) + " reason=" + std::to_string(reason));
    return S_OK;
}

HRESULT Controller::add_AcceleratorKeyPressed(
    ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) {
    // Subscriptions are recorded as well, so the log shows which events were asked for and in what
    // order. Removals leave no line.
    record("add " + std::to_string(number_) + " AcceleratorKeyPressed");
    return keys_.add(handler, token);
}

HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken token) {
    return keys_.remove(token);
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
    *parent = parent_;
    return S_OK;
}

HRESULT Controller::Close() {
    record("close " + std::to_string(number_));
    // From here on press_key() does nothing, without a record. The view is told separately, as
    // load() tests a flag of its own.
    closed_ = true;
    view_->close();
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
    *view = view_;
    // The controller keeps its own reference; this one belongs to the caller.
    view_->AddRef();
    return S_OK;
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
    record("background " + std::to_string(number_) + " " + std::to_string(color.R) + " " +
           std::to_string(color.G) + " " + std::to_string(color.B) + " " + std::to_string(color.A));
    return S_OK;
}

void Controller::press_key(UINT key, bool ctrl, bool shift, bool alt, bool repeated) {
    if (closed_)
        return;
    // The keyboard's state as GetKeyState reads it on this thread.
    BYTE state[256] = {};
    GetKeyboardState(state);
    // 0x80 is the bit that GetKeyState reports as "down". All other keys keep the state just read,
    // so a handler that asks for the modifiers during the raise sees exactly the ones given here.
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    state[VK_MENU] = alt ? 0x80 : 0;
    SetKeyboardState(state);
    with(make<KeyPressed>(key, repeated), [&](KeyPressed* args) {
        // The flags are read after all handlers have run. Key 70 on controller 2, claimed by a
        // handler that leaves the accelerator alone, records "key 2 70 handled=1 component=1".
        keys_.raise(static_cast<ICoreWebView2Controller*>(this), args);
        record("key " + std::to_string(number_) + " " + std::to_string(key) +
               " handled=" + on_off(args->handled()) + " component=" + on_off(args->component()));
    });
    // The modifiers end as released, whatever they were before the call, so they do not leak into
    // later input on this thread.
    state[VK_CONTROL] = state[VK_SHIFT] = state[VK_MENU] = 0;
    SetKeyboardState(state);
}

// --- core web view --------------------------------------------------------------------------

WebView::WebView(int number, Environment* environment)
    : number_(number), environment_(environment) {
    // The view needs the environment later, when get_Profile reaches through it, so it takes a
    // reference of its own.
    environment_->AddRef();
}

// Defines one add_ method per event: it records the subscription and puts the handler into the
// list that the raising methods below go through. #Event is the event's name as text, so the first
// one records "add 1 NavigationStarting" for view 1.
#define FAKE_HANDLER(Event, list)                                             \
    HRESULT WebView::add_##Event(ICoreWebView2##Event##EventHandler* handler, \
                                 EventRegistrationToken* token) {             \
        record("add " + std::to_string(number_) + " " #Event);                \
        return list.add(handler, token);                                      \
    }
FAKE_HANDLER(NavigationStarting, navigation_starting_)
FAKE_HANDLER(ContentLoading, content_loading_)
FAKE_HANDLER(SourceChanged, source_changed_)
FAKE_HANDLER(NavigationCompleted, navigation_completed_)
FAKE_HANDLER(DocumentTitleChanged, title_changed_)
FAKE_HANDLER(NewWindowRequested, new_window_)
FAKE_HANDLER(WebMessageReceived, web_message_)
FAKE_HANDLER(ProcessFailed, process_failed_)
FAKE_HANDLER(WebResourceRequested, resource_requested_)
FAKE_HANDLER(DownloadStarting, download_starting_)
FAKE_HANDLER(DOMContentLoaded, dom_content_loaded_)
FAKE_HANDLER(FaviconChanged, favicon_changed_)
FAKE_HANDLER(ScriptDialogOpening, script_dialog_)
FAKE_HANDLER(ContainsFullScreenElementChanged, fullscreen_changed_)
#undef FAKE_HANDLER

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    *settings = make<Settings>(number_);
    return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    *uri = co_copy(widen(source_));
    return S_OK;
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
    *title = co_copy(widen(title_));
    return S_OK;
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    // Copied now, because the task runs after the call has returned and the caller's string may be
    // gone by then.
    const std::string address = narrow(uri);
    record("navigate " + prefix() + (address));
    // Keeps the view alive until the queued task has run. NavigationStarting is thus raised after
    // Navigate has returned, not from inside it.
    AddRef();
    later([this, address] {
        navigation(address, false);
        Release();
    });
    return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
    const std::string text = narrow(html);
    // The document itself beside the record, for the test to compare.
    const auto wide_log = widen(
        std::string(getenv("VESKA_FAKE_RUNTIME_LOG") ? getenv("VESKA_FAKE_RUNTIME_LOG") : ""));
    // Stays "-" in the record when there is no log path or the file cannot be opened.
    std::string name = "-";
    if (!wide_log.empty()) {
        // One file per view beside the log: for view 2 and a log named run.log it is
        // run.log.html2. Mode "wb" replaces the previous document, so the file holds the latest
        // one.
        const std::wstring path = wide_log + L".html" + std::to_wstring(number_);
        if (FILE* file = _wfopen(path.c_str(), L"wb")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
            name = narrow(path.c_str());
        }
    }
    // The size counts UTF-8 bytes, not characters.
    record("navigate-to-string " + prefix() + "bytes=" + std::to_string(text.size()) +
           " file=" + name);
    AddRef();
    // The address has a fixed ending that does not depend on the html passed in. What matters to
    // load() is the prefix, which selects the title; the real text is found in the file written
    // above.
    later([this] {
        navigation(std::string(kHtmlPrefix) + "VmVza2E=", false);
        Release();
    });
    return S_OK;
}

void WebView::navigation(const std::string& uri, bool by_user) {
    // -1 is the mark of a load that succeeds.
    load(uri, by_user, -1);
}

void WebView::failed_navigation(const std::string& uri, int status) {
    // Counts as started by the user. The status has to be 0 or more, since a negative one would
    // make load() report a success.
    load(uri, true, status);
}

// A load as the runtime reports it, each step a message of its own. A failed one commits the
// runtime's own error page at the address.
void WebView::load(const std::string& uri, bool by_user, int error_status) {
    // Tested once, at the start; steps that are already queued still run to their end.
    if (closed_)
        return;
    bool cancelled = false;
    // The first step runs at once, within the caller's task. A cancelled load ends after its
    // record: source_ and title_ keep their old values and no further event follows.
    with(make<NavigationStarting>(uri, by_user), [&](NavigationStarting* args) {
        navigation_starting_.raise(static_cast<ICoreWebView2*>(this), args);
        cancelled = args->cancelled();
    });
    record("navigation-starting " + prefix() + (uri) + (cancelled ? " cancelled" : ""));
    if (cancelled)
        return;
    // One reference covers both queued steps below; the second one gives it back. It is taken
    // after the test for cancelling, so that return has nothing to release.
    AddRef();
    later([this, uri, error_status] {
        // Set before the event, so that a handler calling get_Source already reads the new
        // address.
        source_ = uri;
        with(make<SourceChanged>(), [&](SourceChanged* args) {
            source_changed_.raise(static_cast<ICoreWebView2*>(this), args);
        });
        // -1 gives FALSE; 0 and above announce the error page.
        with(make<ContentLoading>(error_status >= 0), [&](ContentLoading* args) {
            content_loading_.raise(static_cast<ICoreWebView2*>(this), args);
        });
        dom_content_loaded_.raise(static_cast<ICoreWebView2*>(this),
                                  static_cast<ICoreWebView2DOMContentLoadedEventArgs*>(nullptr));
        // Queued again from inside the first step, so messages already waiting are handled between
        // the two. Handlers thus see the new source for a while with the old title.
        later([this, uri, error_status] {
            title_ = uri.rfind(kHtmlPrefix, 0) == 0 ? "Veska" : "Seite " + uri;
            title_changed_.raise(static_cast<ICoreWebView2*>(this),
                                 static_cast<IUnknown*>(nullptr));
            with(make<NavigationCompleted>(error_status), [&](NavigationCompleted* args) {
                navigation_completed_.raise(static_cast<ICoreWebView2*>(this), args);
            });
            // Written after the handlers have run, so whatever they recorded during the event
            // stands before this line.
            record("navigation-completed " + prefix() + (uri) +
                   (error_status >= 0 ? " failed=" + std::to_string(error_status) : ""));
            Release();
        });
    });
}

void WebView::set_title(const std::string& title) {
    // Stored first: the event carries null arguments, and handlers fetch the title with
    // get_DocumentTitle.
    title_ = title;
    title_changed_.raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

void WebView::web_message(const std::string& text) {
    with(make<WebMessage>(text),
         [&](WebMessage* args) { web_message_.raise(static_cast<ICoreWebView2*>(this), args); });
    // " nobody" marks a message for which no handler was registered when the raise was over.
    record("message-delivered " + prefix() + (text) + (web_message_.empty() ? " nobody" : ""));
}

bool WebView::filtered(const std::string& uri) const {
    for (const auto& pattern : filters_) {
        // One matching pattern is enough. With no filters the answer is false, so no request
        // reaches the handlers.
        if (wildcard(pattern, uri))
            return true;
    }
    return false;
}

void WebView::resource_request(const std::string& uri) {
    // As in the real runtime, the event is raised for addresses that a filter covers; any other is
    // recorded and left at that.
    if (!filtered(uri)) {
        record("request " + prefix() + (uri) + " unfiltered");
        return;
    }
    with(make<ResourceRequested>(uri), [&](ResourceRequested* args) {
        resource_requested_.raise(static_cast<ICoreWebView2*>(this), args);
        // Read while args still holds its reference to the response. Without one the request
        // counts as going out to the network.
        record("request " + prefix() + (uri) + " " +
               (args->response() ? response_text(args->response()) : "network"));
    });
}

void WebView::socket(const std::string& uri) {
    bool blocked = false;
    // The patterns come from the latest Network.setBlockedURLs call; an empty list lets each
    // socket connect. No event is raised, so the record is the sole trace.
    for (const auto& pattern : blocked_sockets_)
        blocked = blocked || wildcard(pattern, uri);
    record("socket " + prefix() + (uri) + (blocked ? " refused" : " connected"));
}

void WebView::download(const std::string& name) {
    PWSTR folder = nullptr;
    SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &folder);
    const std::wstring proposed = std::wstring(folder ? folder : L"C:\\") + L"\\" + widen(name);
    // Called in the failing case too; CoTaskMemFree accepts null.
    CoTaskMemFree(folder);
    auto* operation = make<DownloadOperation>();
    // Added before its number is taken, so the first download is number 1, the value that
    // download_progress() and download_state() expect. The list takes over the reference from
    // make.
    operations().push_back(operation);
    const std::string number = std::to_string(operations().size());
    with(make<DownloadStarting>(proposed, operation), [&](DownloadStarting* args) {
        // Once the handlers are done with it: at once, or when they complete the deferral.
        const auto decided = [this, args, number] {
            record("download " + prefix() + "path=" + narrow(args->path().c_str()) + " handled=" +
                   on_off(args->handled()) + " cancelled=" + on_off(args->cancelled()));
            // The file the download writes, so that a second one of the name goes beside it.
            if (!args->cancelled()) {
                // CREATE_NEW fails when the file exists and leaves it untouched. The handle is
                // closed at once: an empty file is enough to occupy the name.
                HANDLE file = CreateFileW(args->path().c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file != INVALID_HANDLE_VALUE)
                    CloseHandle(file);
            }
        };
        // Set before the raise, because a handler may complete its deferral right away. The
        // "download" line then comes before "download-deferred", as deferred() stays true after
        // completion.
        args->on_complete(decided);
        download_starting_.raise(static_cast<ICoreWebView2*>(this), args);
        // With a deferral the decision is left to Complete(). Deciding here as well would record
        // the download twice and try to create its file twice.
        if (args->deferred())
            record("download-deferred " + prefix() + number);
        else
            decided();
    });
}

void download_progress(int number, long long received, long long total) {
    // The first test also guards the index: 0 would pass the second one and reach for element -1.
    // Unknown numbers are ignored without a record.
    if (number < 1 || static_cast<std::size_t>(number) > operations().size())
        return;
    operations()[number - 1]->progress(received, total);
}

void download_state(int number, int state, int reason) {
    // The same range as in download_progress(): with two downloads, 1 and 2 are accepted.
    if (number < 1 || static_cast<std::size_t>(number) > operations().size())
        return;
    operations()[number - 1]->change(state, reason);
}

void WebView::script_dialog(int kind, const std::string& message, const std::string& initial) {
    with(make<ScriptDialogArgs>(kind, message, initial), [&](ScriptDialogArgs* args) {
        // Runs when a handler completes its deferral, and by then Accept and put_ResultText have
        // had their effect on result().
        args->on_complete([this, args] { record("dialog-result " + prefix() + args->result()); });
        script_dialog_.raise(static_cast<ICoreWebView2*>(this), args);
        // Without a deferral the result is read straight after the raise and marked " unseen".
        // That mark is how the log tells it from an answer given through Complete().
        if (args->deferred())
            record("dialog-deferred " + prefix() + message);
        else
            record("dialog-result " + prefix() + args->result() + " unseen");
    });
}

void WebView::fullscreen(bool full) {
    // Stored first, since handlers learn the new state from get_ContainsFullScreenElement; the
    // event has no arguments.
    fullscreen_ = full;
    fullscreen_changed_.raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

HRESULT WebView::get_ContainsFullScreenElement(BOOL* full) {
    *full = fullscreen_ ? TRUE : FALSE;
    return S_OK;
}

void WebView::process_failed(int kind) {
    with(make<ProcessFailed>(kind), [&](ProcessFailed* args) {
        process_failed_.raise(static_cast<ICoreWebView2*>(this), args);
    });
    // Follows the raise, so records made by the handlers come first. The view itself goes on
    // working after a reported failure.
    record("process-failed " + prefix() + std::to_string(kind));
}

void WebView::new_window(const std::string& uri, bool by_user) {
    with(make<NewWindow>(uri, by_user), [&](NewWindow* args) {
        new_window_.raise(static_cast<ICoreWebView2*>(this), args);
        // handled() has to be read in here, as the arguments may be gone once with() returns.
        record("new-window " + prefix() + (uri) + " handled=" + on_off(args->handled()));
    });
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    // The context is recorded but not stored, so filtered() goes by the address pattern alone.
    // Adding a pattern twice keeps it twice, without any effect on the match.
    filters_.push_back(narrow(uri));
    record("filter " + prefix() + filters_.back() + " context=" + std::to_string(context));
    return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    // Goes into the same list as the plain filters; the source kinds, like the context, appear in
    // the record and nowhere else.
    filters_.push_back(narrow(uri));
    record("filter " + prefix() + filters_.back() + " context=" + std::to_string(context) +
           " kinds=" + std::to_string(kinds));
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
    record("document-script " + prefix() + (narrow(script)));
    // The script is recorded, not run, and each one gets the same id "1". The handler is optional;
    // if present, it needs a reference to last until its queued call.
    if (done) {
        done->AddRef();
        later([done] {
            done->Invoke(S_OK, L"1");
            done->Release();
        });
    }
    return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
    record("script " + prefix() + (narrow(script)));
    // Nothing is evaluated: the answer is a success with the JSON text "null", whatever the
    // script. It arrives through the queue, after ExecuteScript has returned.
    if (done) {
        done->AddRef();
        later([done] {
            done->Invoke(S_OK, L"null");
            done->Release();
        });
    }
    return S_OK;
}

HRESULT WebView::Reload() {
    // No load follows, so no navigation events come from a reload; the same holds for GoBack,
    // GoForward and Stop.
    record("reload " + std::to_string(number_));
    return S_OK;
}

HRESULT WebView::GoBack() {
    record("back " + std::to_string(number_));
    return S_OK;
}

HRESULT WebView::GoForward() {
    record("forward " + std::to_string(number_));
    return S_OK;
}

HRESULT WebView::CallDevToolsProtocolMethod(
    LPCWSTR method, LPCWSTR parameters,
    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* done) {
    const std::string name = narrow(method);
    const std::string text = narrow(parameters);
    if (name == "Network.setBlockedURLs") {
        // The strings of the "urls" array (the patterns hold no escapes).
        blocked_sockets_.clear();
        // Takes the quoted strings after the bracket in pairs of quotes. In {"urls":["a","b"]} the
        // bracket is at 8; quotes at 9 and 11 give a, those at 13 and 15 give b, and the next
        // search ends the loop with two patterns.
        std::size_t at = text.find('[');
        while (at != std::string::npos) {
            const auto open = text.find('"', at + 1);
            if (open == std::string::npos)
                break;
            const auto close = text.find('"', open + 1);
            if (close == std::string::npos)
                break;
            blocked_sockets_.push_back(text.substr(open + 1, close - open - 1));
            // Continuing from the closing quote makes the next search start behind it; otherwise
            // that quote would be taken for an opening one.
            at = close;
        }
        record("devtools " + prefix() + name + " urls=" + std::to_string(blocked_sockets_.size()));
    } else {
        record("devtools " + prefix() + name + " " + (text));
    }
    // VESKA_FAKE_RUNTIME_DEVTOOLS=refuse: a runtime whose DevTools session answers with errors.
    wchar_t refuse[16] = {};
    // Looked up at each call, unlike the log's path, which record() reads once.
    const bool refused = GetEnvironmentVariableW(L"VESKA_FAKE_RUNTIME_DEVTOOLS", refuse, 16) > 0 &&
                         std::wstring(refuse) == L"refuse";
    if (done) {
        done->AddRef();
        // refused is captured by value, so the answer is fixed when the method is called, not when
        // the task runs.
        later([done, refused] {
            done->Invoke(refused ? E_FAIL : S_OK, refused ? L"" : L"{}");
            done->Release();
        });
    }
    return S_OK;
}

HRESULT WebView::Stop() {
    record("stop " + std::to_string(number_));
    return S_OK;
}

void WebView::icon(const std::string& png) {
    // Kept for GetFavicon; the event itself does not carry the image.
    icon_ = png;
    favicon_changed_.raise(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

HRESULT WebView::GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT format,
                            ICoreWebView2GetFaviconCompletedHandler* done) {
    record("favicon " + prefix() + std::to_string(format));
    // The call is recorded before this test, so one without a handler shows in the log as well.
    if (!done)
        return E_POINTER;
    done->AddRef();
    // The bytes are copied when the call is made, so an icon() that comes before the task runs
    // does not change this answer.
    later([done, bytes = icon_] {
        IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                            static_cast<UINT>(bytes.size()));
        // The stream is released right after the call; a handler that reads it later must take its
        // own reference. If no stream could be made, the handler gets null and E_OUTOFMEMORY.
        done->Invoke(stream ? S_OK : E_OUTOFMEMORY, stream);
        if (stream)
            stream->Release();
        done->Release();
    });
    return S_OK;
}

HRESULT WebView::OpenDefaultDownloadDialog() {
    // The record stands in for the dialog; no window opens here, and none opens in ShowPrintUI.
    record("download-dialog " + std::to_string(number_));
    return S_OK;
}

HRESULT WebView::get_Profile(ICoreWebView2Profile** profile) {
    *profile = environment_->profile();
    (*profile)->AddRef();
    return S_OK;
}

HRESULT WebView::ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) {
    record("print " + prefix() + std::to_string(kind));
    return S_OK;
}

HRESULT WebView::put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    // The level is written as its enumeration number and has no effect on the simulated view.
    record("memory " + prefix() + std::to_string(level));
    return S_OK;
}

}  // namespace fake
