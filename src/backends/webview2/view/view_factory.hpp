#pragma once
// Web contexts (a user-data folder each) and the views made in them. The UI view always starts
// its own environment without extensions; tab views and the hidden extension view take the kept
// environment when the host gives one, else a new one with extensions on.

#include <functional>
#include <memory>

#include "backends/webview2/view/download_reports.hpp"
#include "contract/webview.hpp"

namespace veska::webview2 {

class WebContext : public webview::WebContext {
  public:
    WebContext(std::string folder, webview::ContextKind kind)
        : folder_(std::move(folder)), kind_(kind) {}
    const std::string& folder() const override { return folder_; }
    webview::ContextKind kind() const override { return kind_; }

  private:
    std::string folder_;
    webview::ContextKind kind_;
};

class WebViewFactory : public webview::WebViewFactory {
  public:
    // The downloads of every view are reported to it (download_reports.hpp).
    void watch_downloads(std::function<void(const webview::DownloadReport&)> watcher) override {
        reports_->set_watcher(std::move(watcher));
    }
    std::shared_ptr<webview::WebContext> create_context(std::string folder,
                                                        webview::ContextKind kind) override;
    Expected<std::unique_ptr<webview::WebView>> create(const webview::ViewOptions& options,
                                                       webview::Handlers handlers) override;

  private:
    std::shared_ptr<DownloadReports> reports_ = std::make_shared<DownloadReports>();
};

}  // namespace veska::webview2
