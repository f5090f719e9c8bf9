#pragma once
// Which downloads of a tab's pages go on (webview/behaviour/download_gate.hpp): each
// DownloadStarting asks the gate; a download that is to wait keeps its event's deferral until
// the user answers the question over the tab ("Zulassen" / "Blockieren"), and a refused one is
// cancelled. Those that go on are placed in the Downloads folder (downloads.hpp) and reported
// (download_reports.hpp).

#include <functional>
#include <memory>
#include <vector>

#include "backends/webview2/com.hpp"
#include "backends/webview2/view/download_reports.hpp"
#include "backends/webview2/view/question_box.hpp"
#include "webview/behaviour/download_gate.hpp"

namespace veska::webview2 {

class DownloadAdmission {
  public:
    using Open =
        std::function<std::unique_ptr<QuestionBox>(const Question&, QuestionBox::Answered)>;
    DownloadAdmission(std::shared_ptr<DownloadReports> reports, Open open)
        : reports_(std::move(reports)), open_(std::move(open)) {}
    ~DownloadAdmission();
    DownloadAdmission(const DownloadAdmission&) = delete;
    DownloadAdmission& operator=(const DownloadAdmission&) = delete;

    HRESULT on_starting(ICoreWebView2DownloadStartingEventArgs* args, std::int64_t now_us);
    void user_input(std::int64_t now_us) { gate_.user_input(now_us); }
    // The tab shows a new document: an open question ends, its downloads are refused.
    void new_document();
    QuestionBox* box() const { return box_.get(); }

  private:
    struct Held {
        ComPtr<ICoreWebView2DownloadStartingEventArgs> args;
        ComPtr<ICoreWebView2Deferral> deferral;
    };
    void start(ICoreWebView2DownloadStartingEventArgs* args);
    void release(bool allowed);

    std::shared_ptr<DownloadReports> reports_;
    Open open_;
    webview::DownloadGate gate_;
    std::vector<Held> held_;
    std::unique_ptr<QuestionBox> box_;
};

}  // namespace veska::webview2
