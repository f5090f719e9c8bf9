#include "backends/webview2/view/script_dialogs.hpp"

#include "webview/pages/leave_page.hpp"
#include "webview/pages/question_texts.hpp"

namespace veska::webview2 {

ScriptDialogs::~ScriptDialogs() {
    // The page waits no longer: its dialog ends as if cancelled.
    if (deferral_)
        deferral_->Complete();
}

HRESULT ScriptDialogs::on_opening(ICoreWebView2ScriptDialogOpeningEventArgs* args,
                                  std::int64_t now_us) {
    if (!args)
        return S_OK;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    if (FAILED(args->get_Kind(&kind)))
        return S_OK;
    const bool leaving = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
    // One at a time (a page waits for its dialog); a second one, of another frame, and those
    // the guard stops are answered unseen: alert returns, confirm is false, prompt null.
    // Leaving the page is never refused on the page's behalf.
    if (box_ || !guard_.allow(now_us)) {
        if (leaving)
            args->Accept();
        return S_OK;
    }
    Question question;
    if (leaving) {
        question.text = wide(webview::kLeaveQuestion);
        question.detail = wide(webview::kLeaveDetail);
        question.accept = wide(webview::kLeave);
        question.refuse = wide(webview::kStay);
    } else {
        CoString message;
        args->get_Message(message.out());
        question.text = message.get() ? message.get() : L"";
        question.accept = wide(webview::kDialogOk);
        if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT)
            question.refuse = wide(webview::kDialogCancel);
        if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT) {
            CoString initial;
            args->get_DefaultText(initial.out());
            question.input = initial.get() ? initial.get() : L"";
        }
    }
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(&deferral)) || !deferral)
        return S_OK;
    box_ = open_(question, [this](bool accepted, std::wstring input) { answer(accepted, input); });
    if (!box_) {
        deferral->Complete();
        return S_OK;
    }
    args_ = args;
    deferral_ = std::move(deferral);
    return S_OK;
}

void ScriptDialogs::answer(bool accepted, const std::wstring& input) {
    auto args = std::move(args_);
    auto deferral = std::move(deferral_);
    if (args && accepted) {
        args->put_ResultText(input.c_str());
        args->Accept();
    }
    if (deferral)
        deferral->Complete();
    box_.reset();
}

}  // namespace veska::webview2
