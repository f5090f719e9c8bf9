/*
 * Decides whether a download a page asks for starts, waits, opens the question or is refused. A
 * recent unused input wins even over a stored Blocked; otherwise the answer decides, and without
 * one the first download is free and the second asks. Callers pass in the time.
 */
#include "webview/behaviour/download_gate.hpp"

namespace veska::webview {

void DownloadGate::user_input(std::int64_t now_us) {
    last_input_us_ = now_us;
    input_ = true;
    input_in_document_ = true;
}

void DownloadGate::new_document() {
    // The input that led here is spent on the navigation.
    input_ = false;
    // Without an input, started_ and a given answer outlive the document; only an open question
    // and its count are dropped.
    if (input_in_document_) {
        *this = DownloadGate();
        return;
    }
    if (answer_ == Answer::Asking)
        answer_ = Answer::None;
    waiting_ = 0;
}

bool DownloadGate::input_pending(std::int64_t now_us) const {
    return input_ && now_us >= last_input_us_ && now_us - last_input_us_ <= kInputUs;
}

DownloadGate::Verdict DownloadGate::request(std::int64_t now_us) {
    if (input_pending(now_us)) {
        input_ = false;
        started_ = true;
        return Verdict::Start;
    }
    switch (answer_) {
        case Answer::Allowed:
            return Verdict::Start;
        case Answer::Blocked:
            return Verdict::Refuse;
        case Answer::Asking:
            if (waiting_ >= kMaxWaiting)
                return Verdict::Refuse;
            ++waiting_;
            return Verdict::Wait;
        case Answer::None:
            break;
    }
    if (!started_) {
        started_ = true;
        return Verdict::Start;
    }
    answer_ = Answer::Asking;
    // The request that asks takes the first of the kMaxWaiting places.
    waiting_ = 1;
    return Verdict::Ask;
}

void DownloadGate::answer(bool allowed) {
    // An answer that comes after new_document ended the question changes nothing.
    if (answer_ != Answer::Asking)
        return;
    answer_ = allowed ? Answer::Allowed : Answer::Blocked;
    waiting_ = 0;
}

}  // namespace veska::webview
