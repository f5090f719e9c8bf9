#pragma once
// The simulated WebView2 runtime: a stand-in WebView2Loader.dll for the tests of veska.exe under
// Wine. It implements the interfaces Veska uses over stubs made from the SDK's own header
// (webview2_stubs.h: every other method answers E_NOTIMPL), records every call as one line in
// the file VESKA_FAKE_RUNTIME_LOG, answers asynchronously through the thread's messages as the
// real runtime does, and raises the events the test writes, one line each, into the file
// VESKA_FAKE_RUNTIME_COMMANDS (commands.cpp). Never shipped.

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "webview2_stubs.h"

namespace fake {

// --- records and tasks ----------------------------------------------------------------------

std::string narrow(const wchar_t* text);
std::wstring widen(const std::string& text);
// One line of the record; line breaks and backslashes in it are written escaped, so that a
// record stays one line.
void record(const std::string& line);
LPWSTR co_copy(const std::wstring& text);
// Runs task later, from the thread's message loop, as the runtime's completions come.
void later(std::function<void()> task);
// Starts reading the test's commands (once, on the first environment).
void start_commands();

// --- COM objects ----------------------------------------------------------------------------

template <class Stub>
class Object : public Stub {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (!Stub::stub_has_iid(iid)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Stub*>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    virtual ~Object() = default;

  private:
    std::atomic<ULONG> references_{1};
};

// A new object with one reference, which the caller owns.
template <class T, class... Args>
T* make(Args&&... args) {
    return new T(std::forward<Args>(args)...);
}

// The handlers of one event.
template <class Handler>
class Handlers {
  public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (!handler)
            return E_INVALIDARG;
        handler->AddRef();
        const auto id = ++next_;
        handlers_[id] = handler;
        if (token)
            token->value = id;
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token) {
        auto found = handlers_.find(token.value);
        if (found != handlers_.end()) {
            found->second->Release();
            handlers_.erase(found);
        }
        return S_OK;
    }
    // Each handler is held while it runs, as the runtime holds it: it may remove itself.
    template <class... Args>
    void raise(Args... args) {
        auto copy = handlers_;
        for (auto& [id, handler] : copy)
            handler->AddRef();
        for (auto& [id, handler] : copy) {
            handler->Invoke(args...);
            handler->Release();
        }
    }
    bool empty() const { return handlers_.empty(); }

  private:
    std::map<__int64, Handler*> handlers_;
    __int64 next_ = 0;
};

class Environment;
class WebView;

class Controller : public Object<Stub_ICoreWebView2Controller2> {
  public:
    Controller(int number, HWND parent, Environment* environment);
    int number() const { return number_; }
    HWND parent() const { return parent_; }
    WebView* view() const { return view_; }
    void press_key(UINT key, bool ctrl, bool shift, bool alt, bool repeated);

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE
    add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                              EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;

  private:
    int number_;
    HWND parent_;
    WebView* view_;
    RECT bounds_{};
    BOOL visible_ = TRUE;
    bool closed_ = false;
    Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> keys_;
};

// The controllers made in this process, by number (the UI view is 1); closed ones stay.
Controller* controller(int number);
// The program's main window: the root of the first controller's window that still exists.
HWND main_window();

}  // namespace fake
