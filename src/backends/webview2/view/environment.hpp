#pragma once
// WebView2 environments: the loader's entry point, the options every environment gets, and
// the environment a view was made in (the host's kept environment).

#include <string>

#include "backends/webview2/com.hpp"
#include "contract/webview.hpp"

namespace veska::webview2 {

// The browser arguments of every environment: Edge's own pop-up UI, PDF and SmartScreen off,
// media may play without a gesture.
inline constexpr wchar_t kBrowserArguments[] =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";

class Environment : public webview::Environment {
  public:
    Environment(ComPtr<ICoreWebView2Environment> environment, std::string folder)
        : environment_(std::move(environment)), folder_(std::move(folder)) {}
    const ComPtr<ICoreWebView2Environment>& get() const { return environment_; }
    // The user-data folder it was made for.
    const std::string& folder() const { return folder_; }

  private:
    ComPtr<ICoreWebView2Environment> environment_;
    std::string folder_;
};

// A new environment on the user-data folder, browser extensions on or off; waits for the
// component (view/wait.hpp). Fails when WebView2Loader.dll is not beside the program or the
// runtime is missing.
Expected<std::shared_ptr<Environment>> create_environment(const std::string& user_data_folder,
                                                          bool extensions);

}  // namespace veska::webview2
