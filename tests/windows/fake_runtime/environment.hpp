#pragma once
// The simulated environment (one per CreateCoreWebView2EnvironmentWithOptions) and the profile
// of its user-data folder with its browser extensions.

#include <string>
#include <vector>

#include "fake.hpp"

namespace fake {

class Extension;

class Profile : public Object<Stub_ICoreWebView2Profile7> {
  public:
    explicit Profile(std::string folder) : folder_(std::move(folder)) {}
    void seed();
    void forget(Extension* extension);

    HRESULT STDMETHODCALLTYPE AddBrowserExtension(
        LPCWSTR path, ICoreWebView2ProfileAddBrowserExtensionCompletedHandler* done) override;
    HRESULT STDMETHODCALLTYPE
    GetBrowserExtensions(ICoreWebView2ProfileGetBrowserExtensionsCompletedHandler* done) override;

  private:
    std::string folder_;
    std::vector<Extension*> extensions_;
    int next_ = 0;
};

class Environment : public Object<Stub_ICoreWebView2Environment> {
  public:
    Environment(int number, std::string folder) : number_(number), folder_(std::move(folder)) {}
    int number() const { return number_; }
    // The profile of the folder, the same object for every environment on it.
    Profile* profile();

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override;

  private:
    int number_;
    std::string folder_;
};

}  // namespace fake
