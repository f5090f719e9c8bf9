#pragma once
// Which link activations open a new tab instead of following the link in place: a middle click,
// and Ctrl or Shift with a left click or with Enter, as in other browsers.

namespace veska::webview {

struct LinkActivation {
    unsigned button = 0;  // 0: a key (Enter), 1: left, 2: middle, 3: right
    bool ctrl = false;
    bool shift = false;
};

constexpr bool opens_new_tab(const LinkActivation& link) {
    return link.button == 2 || (link.button <= 1 && (link.ctrl || link.shift));
}

}  // namespace veska::webview
