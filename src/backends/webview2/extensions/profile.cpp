/*
 * Wraps the component's profile, extension list and extensions in the contract's classes, each
 * wrapper holding a reference to its COM object. extension_profile goes from the view through
 * interface queries to the profile that manages extensions, and listing or adding from there hands
 * out further wrappers through callbacks. Asynchronous calls report in two places: the returned
 * Status says whether the call was taken, and done gets the outcome of the operation.
 */
#include "backends/webview2/extensions/profile.hpp"

#include <string>

namespace veska::webview2 {
namespace {

class Extension : public webview::BrowserExtension {
  public:
    explicit Extension(ComPtr<ICoreWebView2BrowserExtension> extension)
        : extension_(std::move(extension)) {}

    // CoString frees the component's string on return, after text.utf8() has copied it. The
    // failure path runs the same destructor, and CoTaskMemFree accepts null.
    Expected<std::string> id() override {
        CoString text;
        if (const HRESULT result = extension_->get_Id(text.out()); FAILED(result))
            return com_error(result, "no extension id");
        return text.utf8();
    }
    Expected<std::string> name() override {
        CoString text;
        if (const HRESULT result = extension_->get_Name(text.out()); FAILED(result))
            return com_error(result, "no extension name");
        return text.utf8();
    }
    Status remove(std::function<void(Status)> done) override {
        auto completed = handler<ICoreWebView2BrowserExtensionRemoveCompletedHandler>(
            [done = std::move(done)](HRESULT result) -> HRESULT {
                // Calling an empty std::function throws, and no exception may pass through a COM
                // callback.
                if (done)
                    done(status_of(result));
                return S_OK;
            });
        return status_of(extension_->Remove(completed.Get()), "the extension was not removed");
    }

  private:
    ComPtr<ICoreWebView2BrowserExtension> extension_;
};

// at does no range check of its own: the index goes to the component, and what that reports
// becomes the error.
class ExtensionList : public webview::BrowserExtensionList {
  public:
    explicit ExtensionList(ComPtr<ICoreWebView2BrowserExtensionList> list)
        : list_(std::move(list)) {}

    Expected<std::uint32_t> count() override {
        UINT count = 0;
        if (const HRESULT result = list_->get_Count(&count); FAILED(result))
            return com_error(result, "no extension count");
        return static_cast<std::uint32_t>(count);
    }
    Expected<std::shared_ptr<webview::BrowserExtension>> at(std::uint32_t index) override {
        ComPtr<ICoreWebView2BrowserExtension> extension;
        const HRESULT result = list_->GetValueAtIndex(index, &extension);
        // Success without an object counts as a failure too. E_FAIL then replaces the result,
        // since S_OK would give an error with code 0.
        if (FAILED(result) || !extension)
            return com_error(FAILED(result) ? result : E_FAIL, "no extension at the index");
        return std::shared_ptr<webview::BrowserExtension>(
            std::make_shared<Extension>(std::move(extension)));
    }

  private:
    ComPtr<ICoreWebView2BrowserExtensionList> list_;
};

// The completion handlers capture done but not this, so a pending call does not depend on the
// wrapper staying alive.
class Profile : public webview::Profile {
  public:
    explicit Profile(ComPtr<ICoreWebView2Profile7> profile) : profile_(std::move(profile)) {}

    Status get_browser_extensions(
        std::function<void(Status, std::shared_ptr<webview::BrowserExtensionList>)> done) override {
        auto completed = handler<ICoreWebView2ProfileGetBrowserExtensionsCompletedHandler>(
            [done = std::move(done)](HRESULT result,
                                     ICoreWebView2BrowserExtensionList* list) -> HRESULT {
                std::shared_ptr<webview::BrowserExtensionList> listed;
                // The raw pointer is only lent for the callback. The ComPtr made from it takes a
                // reference of its own, so the wrapper can outlive the call.
                if (list)
                    listed = std::make_shared<ExtensionList>(list);
                if (done)
                    done(status_of(result), std::move(listed));
                return S_OK;
            });
        return status_of(profile_->GetBrowserExtensions(completed.Get()),
                         "the extensions cannot be listed");
    }

    Status add_browser_extension(
        std::string_view folder,
        std::function<void(Status, std::shared_ptr<webview::BrowserExtension>)> done) override {
        auto completed = handler<ICoreWebView2ProfileAddBrowserExtensionCompletedHandler>(
            [done = std::move(done)](HRESULT result,
                                     ICoreWebView2BrowserExtension* extension) -> HRESULT {
                std::shared_ptr<webview::BrowserExtension> added;
                // Without an extension object done gets a null pointer beside the status, so
                // receivers have to allow for null.
                if (extension)
                    added = std::make_shared<Extension>(extension);
                if (done)
                    done(status_of(result), std::move(added));
                return S_OK;
            });
        // The temporary wide string lives to the end of the full expression, so c_str() stays
        // valid throughout the call.
        return status_of(profile_->AddBrowserExtension(wide(folder).c_str(), completed.Get()),
                         "the extension cannot be added");
    }

  private:
    ComPtr<ICoreWebView2Profile7> profile_;
};

}  // namespace

Expected<std::shared_ptr<webview::Profile>> extension_profile(const ComPtr<ICoreWebView2>& view) {
    // A query gives null where the runtime does not implement the interface, and that becomes
    // kNotSupported's code. A get_Profile that fails keeps its own HRESULT, so a caller can tell a
    // lacking feature from a failed call.
    const auto with_profile = query<ICoreWebView2_13>(view);
    if (!with_profile)
        return Error{kNotSupported.code, "no profile (ICoreWebView2_13)"};
    ComPtr<ICoreWebView2Profile> profile;
    const HRESULT result = with_profile->get_Profile(&profile);
    if (FAILED(result) || !profile)
        return com_error(FAILED(result) ? result : E_FAIL, "no profile");
    auto extensions = query<ICoreWebView2Profile7>(profile);
    if (!extensions)
        return Error{kNotSupported.code, "no extensions in the profile (ICoreWebView2Profile7)"};
    return std::shared_ptr<webview::Profile>(std::make_shared<Profile>(std::move(extensions)));
}

}  // namespace veska::webview2
