/*
 * Builds the COM object that hands WebView2 its environment settings, and looks up the user's
 * interface language. environment_options() creates an Options that starts with one reference and
 * gives that reference to a ComPtr; the Release() that brings the count to zero deletes the
 * object. The text getters share copy(), while the setters overwrite the stored member. Only the
 * reference count is atomic; the strings and the extensions flag have no lock.
 */
#include "backends/webview2/view/environment_options.hpp"

#include <atomic>

namespace veska::webview2 {
namespace {

class Options final : public ICoreWebView2EnvironmentOptions,
                      public ICoreWebView2EnvironmentOptions6 {
  public:
    Options(std::wstring arguments, std::wstring language, bool extensions)
        : arguments_(std::move(arguments)),
          language_(std::move(language)),
          version_(VESKA_WEBVIEW2_TARGET_VERSION),
          extensions_(extensions ? TRUE : FALSE) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        // Each base brings its own IUnknown, so the cast has to choose one. COM compares objects
        // by their IUnknown pointer, which must be the same on every query, so IUnknown is
        // answered through the first base.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(ICoreWebView2EnvironmentOptions)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (iid == __uuidof(ICoreWebView2EnvironmentOptions6)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions6*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because references_ no longer exists after the delete.
        // A sole holder's Release() takes 1 to 0, deletes the object and returns 0.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A std::wstring cannot be built from a null pointer, so null is stored as empty text.
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return copy(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy(version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        version_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (!value)
            return E_POINTER;
        *value = FALSE;
        return S_OK;
    }
    // Accepts the value and drops it: the getter answers FALSE whatever was put here.
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
        if (!value)
            return E_POINTER;
        *value = extensions_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
        extensions_ = value;
        return S_OK;
    }

  private:
    static HRESULT copy(const std::wstring& text, LPWSTR* value) {
        if (!value)
            return E_POINTER;
        *value = co_copy(text);
        // A null from co_copy is reported as lack of memory, so S_OK comes only with a string.
        return *value ? S_OK : E_OUTOFMEMORY;
    }

    std::wstring arguments_;
    std::wstring language_;
    std::wstring version_;
    BOOL extensions_;
    std::atomic<ULONG> references_{1};
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> environment_options(std::wstring arguments,
                                                            std::wstring language,
                                                            bool extensions) {
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    // Attach takes over the reference the object starts with. Assigning the raw pointer would add
    // a second one, and the object would never reach zero.
    options.Attach(new Options(std::move(arguments), std::move(language), extensions));
    return options;
}

std::wstring interface_language() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    // The call returns the length with its terminator, or 0 on failure, which becomes an empty
    // string here.
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                         LOCALE_NAME_MAX_LENGTH, 0) <= 0)
        return {};
    return name;
}

}  // namespace veska::webview2
