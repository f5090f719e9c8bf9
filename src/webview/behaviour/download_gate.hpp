#pragma once
// Downloads a page starts on its own. A page may save one file without the user's doing, as in
// other browsers; for more it has to ask, and the user's answer holds for the rest of the
// document. A download right after the user's input (a click on a link, a key press, an address
// typed into the bar, "save link as") always starts, one per input, so one click cannot start a
// flood either. Without this a page with 300 frames of attachments filled the Downloads folder.

#include <cstdint>

namespace veska::webview {

class DownloadGate {
  public:
    // How long an input starts the next download: longer than a page's activation, since a
    // download begins only once the server has answered.
    static constexpr std::int64_t kInputUs = 10'000'000;
    // Requests that wait for the user's answer; further ones are refused, so a flood never
    // piles up behind the question.
    static constexpr int kMaxWaiting = 50;

    enum class Verdict {
        Start,   // the download goes on
        Ask,     // it waits, and the user is to be asked now
        Wait,    // it waits for the answer to the question already open
        Refuse,  // it is dropped
    };

    // The user pressed a key or a mouse button in the view, or had it load, reload or go back
    // or forward.
    void user_input(std::int64_t now_us);
    // The view shows a new document. One the user went to starts afresh; one the page went to on
    // its own keeps the count and the answer, so that a page cannot hand itself on from one
    // document to the next to get a new free download each time. An open question ends: the
    // downloads waiting for it are refused.
    void new_document();
    // A download that a page of the view started at now_us.
    Verdict request(std::int64_t now_us);
    // The user's answer to the open question; the waiting downloads start or are refused.
    void answer(bool allowed);
    bool asking() const { return answer_ == Answer::Asking; }

  private:
    enum class Answer { None, Asking, Allowed, Blocked };

    bool input_pending(std::int64_t now_us) const;

    std::int64_t last_input_us_ = 0;
    bool input_ = false;              // an input no download has used yet
    bool input_in_document_ = false;  // some input since the document began
    bool started_ = false;            // a download of this document (or the ones it came from)
    int waiting_ = 0;
    Answer answer_ = Answer::None;
};

}  // namespace veska::webview
