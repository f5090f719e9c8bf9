#pragma once
// A tab's script dialogs (alert, confirm, prompt, and the question before a page is left) as
// the browser's own questions over the tab (QuestionBox) in place of the component's: only so
// does the host see each request (ScriptDialogOpening comes only while the component's own
// dialogs are off) and can apply webview::ScriptDialogGuard, so that a page that opens one
// dialog after another cannot keep them in front of the user.

#include <functional>
#include <memory>

#include "backends/webview2/com.hpp"
#include "backends/webview2/view/question_box.hpp"
#include "webview/behaviour/script_dialog_guard.hpp"

namespace veska::webview2 {

class ScriptDialogs {
  public:
    // open shows a question over the tab.
    using Open =
        std::function<std::unique_ptr<QuestionBox>(const Question&, QuestionBox::Answered)>;
    explicit ScriptDialogs(Open open) : open_(std::move(open)) {}
    ~ScriptDialogs();
    ScriptDialogs(const ScriptDialogs&) = delete;
    ScriptDialogs& operator=(const ScriptDialogs&) = delete;

    HRESULT on_opening(ICoreWebView2ScriptDialogOpeningEventArgs* args, std::int64_t now_us);
    // A new document starts with a clean record.
    void new_document() { guard_.new_document(); }
    QuestionBox* box() const { return box_.get(); }

  private:
    void answer(bool accepted, const std::wstring& input);

    Open open_;
    webview::ScriptDialogGuard guard_;
    std::unique_ptr<QuestionBox> box_;
    ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args_;  // of the dialog shown
    ComPtr<ICoreWebView2Deferral> deferral_;
};

}  // namespace veska::webview2
