#pragma once
// The new windows a page may ask for: one per user gesture, as in other browsers. WebKit marks
// every window.open inside a key or click handler as a user gesture, however many there are, so
// one key press could open a hundred tabs. Requests without a gesture are WebKit's to refuse
// (it opens no window by script on its own) and pass as before.

#include <cstdint>

namespace veska::webview {

class PopupGate {
  public:
    // The user pressed a key or a mouse button in the view.
    void gesture() { ++gesture_; }
    // True when a new-window request may go on; one with a gesture takes that gesture's pop-up.
    bool admit(bool user_gesture) {
        if (!user_gesture)
            return true;
        if (used_ == gesture_)
            return false;
        used_ = gesture_;
        return true;
    }

  private:
    std::uint64_t gesture_ = 0;
    std::uint64_t used_ = 0;  // the last gesture that opened a window
};

}  // namespace veska::webview
