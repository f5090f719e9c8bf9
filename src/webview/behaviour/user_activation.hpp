#pragma once
// Recent user input on a tab view. Browsers let a page open some things (the print dialog) only
// in answer to the user: here each key or mouse press the page receives allows one such request,
// for a few seconds. A page that asks again after the user dismissed a dialog finds the
// allowance spent, so it cannot keep a dialog on screen.

#include <cstdint>

namespace veska::webview {

class UserActivation {
  public:
    // As long as browsers keep a transient activation.
    static constexpr std::int64_t kLifetimeUs = 5'000'000;

    void note_input(std::int64_t now_us) {
        last_input_us_ = now_us;
        pending_ = true;
    }

    // True at most once per input, and only while that input is recent.
    bool consume(std::int64_t now_us) {
        if (!pending_ || now_us - last_input_us_ > kLifetimeUs || now_us < last_input_us_)
            return false;
        pending_ = false;
        return true;
    }

  private:
    std::int64_t last_input_us_ = 0;
    bool pending_ = false;
};

}  // namespace veska::webview
