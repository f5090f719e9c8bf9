#pragma once
// What the host hears of the run's downloads (WebViewFactory::watch_downloads): each started
// download gets the run's next number, and its operation's BytesReceivedChanged and
// StateChanged become reports (running with its progress, at most once per thousandth; done;
// failed; cancelled). One per factory, shared by its views.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "backends/webview2/com.hpp"
#include "contract/webview.hpp"

namespace veska::webview2 {

class DownloadReports {
  public:
    void set_watcher(std::function<void(const webview::DownloadReport&)> watcher) {
        watcher_ = std::move(watcher);
    }
    // A download that goes on now (its place chosen); reports from now on.
    void watch(ICoreWebView2DownloadStartingEventArgs* args);

    struct Watched;

  private:
    std::function<void(const webview::DownloadReport&)> watcher_;
    std::uint32_t count_ = 0;
    // The downloads that have not ended, by number; their handlers reach them weakly.
    std::shared_ptr<std::map<std::uint32_t, std::shared_ptr<Watched>>> running_ =
        std::make_shared<std::map<std::uint32_t, std::shared_ptr<Watched>>>();
};

}  // namespace veska::webview2
