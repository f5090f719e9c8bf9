#pragma once
// Who started the navigation of the address a tab reports. The user did when the host loaded
// the address (typed, reload, back, forward) or the engine marks the navigation as answering a
// key or mouse press; a same-document change (pushState, a fragment) counts as the user's when
// it follows an input within kInputUs. A page that changes its address by itself (a loop of
// location.replace, a timer) only updates the tab's current history record, so it can never
// push the user's own records out of the history.

#include <cstdint>

namespace veska::webview {

class NavigationOrigin {
  public:
    static constexpr std::int64_t kInputUs = 5'000'000;

    // The host asked for a load, or the engine decided on a navigation with a user gesture.
    void user_asked() { pending_ = true; }
    // A key or mouse press in the view.
    void input(std::int64_t now_us) {
        last_input_us_ = now_us;
        seen_input_ = true;
    }
    // A new document committed.
    void committed() {
        by_user_ = pending_;
        pending_ = false;
    }
    // The address changed within the document.
    void same_document(std::int64_t now_us) {
        by_user_ = pending_ ||
                   (seen_input_ && now_us >= last_input_us_ && now_us - last_input_us_ <= kInputUs);
        pending_ = false;
    }

    // Whether the address reported last came from the user.
    bool by_user() const { return by_user_; }

  private:
    bool pending_ = false;
    bool by_user_ = true;
    bool seen_input_ = false;
    std::int64_t last_input_us_ = 0;
};

}  // namespace veska::webview
