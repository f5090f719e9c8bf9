#pragma once
// Pages that open alert, confirm or prompt dialogs one after the other. A page that opens a new
// one again and again within moments of the last gets its further dialogs answered at once
// without showing them (alert returns, confirm is false, prompt null), until it loads a new
// document: a loop cannot keep a dialog in front of the user. A page whose dialogs follow each
// other at the pace of someone reading them is never held back.

#include <cstdint>

namespace veska::webview {

class ScriptDialogGuard {
  public:
    static constexpr std::int64_t kQuickUs = 2'000'000;  // from one request to the next
    static constexpr int kQuickLimit = 3;                // quick ones shown before the stop

    // Whether the dialog a page asks for at now_us is shown.
    bool allow(std::int64_t now_us) {
        if (stopped_)
            return false;
        quick_ = seen_ && now_us - last_us_ < kQuickUs ? quick_ + 1 : 0;
        seen_ = true;
        last_us_ = now_us;
        if (quick_ >= kQuickLimit)
            stopped_ = true;
        return !stopped_;
    }

    // A new document starts with a clean record.
    void new_document() { *this = ScriptDialogGuard(); }

  private:
    std::int64_t last_us_ = 0;
    int quick_ = 0;
    bool seen_ = false;
    bool stopped_ = false;
};

}  // namespace veska::webview
