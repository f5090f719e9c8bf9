// The simulated environment: controllers, responses, and the folder's profile with its
// extensions (an extension is a folder with a manifest.json; its name is the folder's).

#include "environment.hpp"

#include <algorithm>

#include "view.hpp"

namespace fake {
namespace {

// Keyed by the user-data folder. Entries are never erased or released, so a Profile pointer stays
// valid for the whole process.
std::map<std::string, Profile*>& profiles() {
    static std::map<std::string, Profile*> by_folder;
    return by_folder;
}

// In order of creation: controller N sits at index N - 1. Nothing may be erased or reordered, or
// the numbers used in commands and records would point to other controllers.
std::vector<Controller*>& controllers() {
    static std::vector<Controller*> made;
    return made;
}

class Response : public Object<Stub_ICoreWebView2WebResourceResponse> {
  public:
    Response(int status, std::string reason, std::string headers)
        : status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}
    // One form for the creation record and for response_text, so the two can be compared: status
    // 403 with reason Forbidden gives "403 Forbidden headers=" and then the headers.
    std::string text() const {
        return std::to_string(status_) + " " + (reason_) + " headers=" + (headers_);
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        *reason = co_copy(widen(reason_));
        return S_OK;
    }

  private:
    int status_;
    std::string reason_;
    std::string headers_;
};

}  // namespace

// Declared outside the unnamed namespace because environment.hpp names this class and Profile
// stores pointers to it. The pointer back to the profile holds no reference; it relies on
// profiles() keeping each profile.
class Extension : public Object<Stub_ICoreWebView2BrowserExtension> {
  public:
    Extension(Profile* profile, std::string id, std::string name)
        : profile_(profile), id_(std::move(id)), name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE get_Id(LPWSTR* id) override {
        *id = co_copy(widen(id_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
        *name = co_copy(widen(name_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    Remove(ICoreWebView2BrowserExtensionRemoveCompletedHandler* done) override {
        record("extension-remove " + id_);
        // The task needs the object after forget() has dropped the profile's reference, which may
        // be the last other one.
        AddRef();
        if (done)
            done->AddRef();
        later([this, done] {
            // The extension leaves the profile before the handler runs, so the handler already
            // finds it gone.
            profile_->forget(this);
            if (done) {
                done->Invoke(S_OK);
                done->Release();
            }
            // This may delete the object, so nothing after it may touch a member.
            Release();
        });
        return S_OK;
    }

  private:
    Profile* profile_;
    std::string id_;
    std::string name_;
};

namespace {

// A snapshot with its own references: an extension removed from the profile later stays usable
// through a list handed out before.
class ExtensionList : public Object<Stub_ICoreWebView2BrowserExtensionList> {
  public:
    explicit ExtensionList(std::vector<Extension*> extensions)
        : extensions_(std::move(extensions)) {
        for (auto* extension : extensions_)
            extension->AddRef();
    }
    ~ExtensionList() override {
        for (auto* extension : extensions_)
            extension->Release();
    }
    HRESULT STDMETHODCALLTYPE get_Count(UINT* count) override {
        *count = static_cast<UINT>(extensions_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT index,
                                              ICoreWebView2BrowserExtension** extension) override {
        if (index >= extensions_.size())
            return E_INVALIDARG;
        *extension = extensions_[index];
        (*extension)->AddRef();
        return S_OK;
    }

  private:
    std::vector<Extension*> extensions_;
};

}  // namespace

// Extensions a profile starts with, as installed in earlier runs: the names in
// VESKA_FAKE_RUNTIME_EXTENSIONS, separated by ';'.
void Profile::seed() {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(L"VESKA_FAKE_RUNTIME_EXTENSIONS", value, 1024);
    // Zero means unset or empty; 1024 or more means that the value did not fit. Either way the
    // profile starts without extensions.
    if (length == 0 || length >= 1024)
        return;
    // The added separator ends the last name too. "a;;b" becomes "a;;b;" and yields fakeextension1
    // named a and fakeextension2 named b; the empty name is skipped without using up a number.
    std::string names = narrow(value) + ";";
    for (std::size_t end; (end = names.find(';')) != std::string::npos; names.erase(0, end + 1)) {
        if (end > 0)
            extensions_.push_back(make<Extension>(this, "fakeextension" + std::to_string(++next_),
                                                  names.substr(0, end)));
    }
}

// Gives up the profile's own reference. An extension no longer listed is ignored, so removing it
// twice releases it only once.
void Profile::forget(Extension* extension) {
    auto found = std::find(extensions_.begin(), extensions_.end(), extension);
    if (found != extensions_.end()) {
        extensions_.erase(found);
        extension->Release();
    }
}

HRESULT Profile::AddBrowserExtension(
    LPCWSTR path, ICoreWebView2ProfileAddBrowserExtensionCompletedHandler* done) {
    const std::string folder = narrow(path);
    record("extension-add " + folder);
    if (!done)
        return E_POINTER;
    // The handler and the profile are both held until the task has run; the path was copied above
    // because the caller's string need only last for the call.
    done->AddRef();
    AddRef();
    later([this, done, folder] {
        // Looked up when the task runs, not at the call. The manifest must be a file; a missing
        // one or a directory of that name completes with E_FAIL.
        const DWORD manifest = GetFileAttributesW(widen(folder + "\\manifest.json").c_str());
        if (manifest == INVALID_FILE_ATTRIBUTES || (manifest & FILE_ATTRIBUTE_DIRECTORY)) {
            done->Invoke(E_FAIL, nullptr);
        } else {
            // The name is what follows the last separator of either kind: C:\ext\dark gives dark,
            // and a path without separators is taken whole.
            const auto slash = folder.find_last_of("\\/");
            auto* extension =
                make<Extension>(this, "fakeextension" + std::to_string(++next_),
                                folder.substr(slash == std::string::npos ? 0 : slash + 1));
            // The reference from make becomes the profile's; the handler must add its own to keep
            // the extension.
            extensions_.push_back(extension);
            done->Invoke(S_OK, extension);
        }
        done->Release();
        Release();
    });
    return S_OK;
}

HRESULT Profile::GetBrowserExtensions(
    ICoreWebView2ProfileGetBrowserExtensionsCompletedHandler* done) {
    record("extension-list");
    if (!done)
        return E_POINTER;
    done->AddRef();
    AddRef();
    later([this, done] {
        // Filled when the task runs, so it shows the extensions present then. The list is released
        // after the handler returns.
        auto* list = make<ExtensionList>(extensions_);
        done->Invoke(S_OK, list);
        list->Release();
        done->Release();
        Release();
    });
    return S_OK;
}

Profile* Environment::profile() {
    // The lookup inserts a null entry for a new folder. Seeding happens only on that first
    // request, so extensions removed since do not come back when another environment opens the
    // same folder.
    auto& known = profiles()[folder_];
    if (!known) {
        known = make<Profile>(folder_);  // kept for the process
        known->seed();
    }
    return known;
}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
    if (!done)
        return E_POINTER;
    // The controller is numbered and listed at once, before its completion runs, so a second
    // request made meanwhile gets the next number.
    const int number = static_cast<int>(controllers().size()) + 1;
    auto* made = make<Controller>(number, parent, this);
    // Two references: this one stays with the list, the one from make is released once the handler
    // has run.
    made->AddRef();  // the list's
    controllers().push_back(made);
    wchar_t parent_class[128] = {};
    GetClassNameW(GetParent(parent), parent_class, 128);
    record("controller " + std::to_string(number) + " environment=" + std::to_string(number_) +
           " window-class=" + narrow(parent_class));
    done->AddRef();
    later([done, made] {
        done->Invoke(S_OK, made);
        made->Release();
        done->Release();
    });
    return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    if (!response)
        return E_POINTER;
    auto* made = make<Response>(status, narrow(reason), narrow(headers));
    // Of the content only its presence is recorded; the stream is not read.
    record("response-made environment=" + std::to_string(number_) + " " + made->text() +
           " content=" + (content ? "1" : "0"));
    *response = made;
    return S_OK;
}

std::string response_text(ICoreWebView2WebResourceResponse* response) {
    // The cast is unchecked: it holds only for responses made by CreateWebResourceResponse.
    return static_cast<Response*>(response)->text();
}

Controller* controller(int number) {
    const auto& made = controllers();
    // Numbers come from the test's commands; 0, as left by an unreadable number, gives null, which
    // the command reader records as a failure.
    if (number < 1 || number > static_cast<int>(made.size()))
        return nullptr;
    return made[static_cast<std::size_t>(number - 1)];
}

HWND main_window() {
    // Controllers whose parent window is gone are passed over, so closing the first view's window
    // does not hide the main window from the commands.
    for (auto* made : controllers()) {
        if (IsWindow(made->parent()))
            return GetAncestor(made->parent(), GA_ROOT);
    }
    return nullptr;
}

}  // namespace fake
