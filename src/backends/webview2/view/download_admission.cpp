/*
 * Lets each starting download go on, cancels it, or holds it with its deferral until the user has
 * answered. on_starting asks the gate, and release settles everything held at once: on the answer,
 * on a new document or in the destructor. One question box serves all waiting downloads, so gate_,
 * held_ and box_ have to change together.
 */
#include "backends/webview2/view/download_admission.hpp"

#include "backends/webview2/view/downloads.hpp"
#include "webview/pages/question_texts.hpp"

namespace veska::webview2 {

DownloadAdmission::~DownloadAdmission() {
    release(false);
}

void DownloadAdmission::start(ICoreWebView2DownloadStartingEventArgs* args) {
    if (SUCCEEDED(place_download(args)))
        reports_->watch(args);
}

HRESULT DownloadAdmission::on_starting(ICoreWebView2DownloadStartingEventArgs* args,
                                       std::int64_t now_us) {
    if (!args)
        return S_OK;
    switch (gate_.request(now_us)) {
        case webview::DownloadGate::Verdict::Start:
            start(args);
            return S_OK;
        case webview::DownloadGate::Verdict::Refuse:
            return args->put_Cancel(TRUE);
        case webview::DownloadGate::Verdict::Ask:
        case webview::DownloadGate::Verdict::Wait:
            break;
    }
    Held held{args, nullptr};
    if (FAILED(args->GetDeferral(&held.deferral)) || !held.deferral) {
        // Nothing can wait: the download does not happen without the user.
        gate_.answer(false);
        return args->put_Cancel(TRUE);
    }
    held_.push_back(std::move(held));
    // Further downloads join the open question: with three waiting, one answer settles all three.
    if (!box_) {
        Question question;
        question.text = wide(webview::kDownloadQuestion);
        question.accept = wide(webview::kAllowDownloads);
        question.refuse = wide(webview::kBlockDownloads);
        box_ = open_(question, [this](bool allowed, std::wstring) {
            gate_.answer(allowed);
            release(allowed);
            box_.reset();
        });
        if (!box_) {
            gate_.answer(false);
            release(false);
        }
    }
    return S_OK;
}

void DownloadAdmission::release(bool allowed) {
    // Emptied before the loop, so a call that comes back in here meanwhile finds nothing to
    // complete twice.
    auto held = std::move(held_);
    held_.clear();
    for (auto& download : held) {
        if (allowed)
            start(download.args.Get());
        else
            download.args->put_Cancel(TRUE);
        // Comes after the target or the cancellation is set, because the component acts on the
        // arguments once the deferral completes.
        download.deferral->Complete();
    }
}

void DownloadAdmission::new_document() {
    if (gate_.asking()) {
        box_.reset();
        release(false);
    }
    gate_.new_document();
}

}  // namespace veska::webview2
