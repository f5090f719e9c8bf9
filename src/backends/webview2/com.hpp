#pragma once
// COM as the WebView2 backend uses it: ComPtr from mingw-w64's wrl/client.h, handler objects
// of our own (mingw-w64 has no WRL Callback<>), the component's strings, and results.

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "WebView2.h"
#include "contract/status.hpp"
#include "webview2_uuids.h"

namespace veska::webview2 {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// One handler interface of the component (an Invoke method and IUnknown) around a C++ callable.
// The component holds a reference for as long as it may call; the callable owns what it needs.
template <class Interface, class Method>
class HandlerObject;

template <class Interface, class... Args>
class HandlerObject<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
  public:
    explicit HandlerObject(std::function<HRESULT(Args...)> function)
        : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        return function_ ? function_(args...) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

  private:
    std::function<HRESULT(Args...)> function_;
    std::atomic<ULONG> references_{1};
};

// A handler of the given interface that calls function with Invoke's arguments.
template <class Interface, class Function>
ComPtr<Interface> handler(Function function) {
    using Object = HandlerObject<Interface, decltype(&Interface::Invoke)>;
    ComPtr<Interface> made;
    made.Attach(new Object(std::move(function)));
    return made;
}

// The interface T of object, or null.
template <class T, class From>
ComPtr<T> query(const ComPtr<From>& object) {
    ComPtr<T> found;
    if (object)
        object.As(&found);
    return found;
}

// UTF-8 and UTF-16 (invalid sequences become U+FFFD).
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);
inline std::string utf8(const wchar_t* text) {
    return text ? utf8(std::wstring_view(text)) : std::string();
}

// A string the component allocated, freed with CoTaskMemFree.
class CoString {
  public:
    CoString() = default;
    ~CoString() { CoTaskMemFree(text_); }
    CoString(const CoString&) = delete;
    CoString& operator=(const CoString&) = delete;
    LPWSTR* out() { return &text_; }
    std::string utf8() const { return webview2::utf8(text_); }
    const wchar_t* get() const { return text_; }

  private:
    LPWSTR text_ = nullptr;
};

// A copy the component frees (the strings our own COM objects hand out).
LPWSTR co_copy(std::wstring_view text);

// A failed call as the contract's error, with what failed.
inline Error com_error(HRESULT result, const char* what) {
    return Error{static_cast<std::int32_t>(result), what};
}
inline Status status_of(HRESULT result, const char* what = "the component refused the call") {
    if (SUCCEEDED(result))
        return {};
    return com_error(result, what);
}

}  // namespace veska::webview2
