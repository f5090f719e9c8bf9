#pragma once
// Keys that follow a browser shortcut taken in a tab wait until the host and the chrome have
// acted on it: Ctrl+L or Ctrl+T move the focus into the address bar through the chrome's page,
// and the letters typed right after belong there, not to the tab. The keys go, in their order,
// once the host's event queue is empty and every page call to the chrome has run, or after
// kMaxHoldMs at the latest, so that a chrome that never answers cannot take them. The backend
// keeps the held keys and delivers them when a call here says so.

#include <utility>

namespace veska::webview {

class KeyHold {
  public:
    static constexpr unsigned kMaxHoldMs = 1000;

    // A tab's view took a browser shortcut; the backend starts a kMaxHoldMs timer.
    void hold() { holding_ = true; }
    bool holding() const { return holding_; }

    // A page call to the chrome started.
    void chrome_script_started() { ++chrome_scripts_; }
    // Each of the following returns true when the held keys are to go now.
    // A page call to the chrome has run.
    bool chrome_script_done(bool queue_idle) {
        if (chrome_scripts_ > 0)
            --chrome_scripts_;
        return settle(queue_idle);
    }
    // The host's event queue ran empty.
    bool queue_drained(bool queue_idle) { return settle(queue_idle); }
    // The timer ran out: a page call whose answer never came must not hold the keys of every
    // later shortcut.
    bool expired() {
        chrome_scripts_ = 0;
        return std::exchange(holding_, false);
    }

  private:
    bool settle(bool queue_idle) {
        if (!holding_ || chrome_scripts_ != 0 || !queue_idle)
            return false;
        holding_ = false;
        return true;
    }

    bool holding_ = false;
    int chrome_scripts_ = 0;
};

}  // namespace veska::webview
