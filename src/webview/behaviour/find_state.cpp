/*
 * Tracks the highlighted match and the total from the engine's answers. A search resets
 * everything; counted, found and not_found then fill it in, whichever comes first. After
 * page_changed, step asks for a new search, for which the text is kept.
 */
#include "webview/behaviour/find_state.hpp"

#include <algorithm>
#include <utility>

namespace veska::webview {

void FindState::search(std::string text) {
    *this = FindState();
    text_ = std::move(text);
}

void FindState::page_changed() {
    current_ = 0;
    total_ = 0;
    counted_ = false;
    failed_ = false;
    stale_ = true;
}

void FindState::counted(unsigned total) {
    total_ = total;
    counted_ = true;
    // Keeps the position within 1 to total, or 0 without matches: 0 of 3 becomes 1, 5 of 3 becomes
    // 3.
    current_ = std::min(std::max(current_, total ? 1U : 0U), total);
}

void FindState::found() {
    failed_ = false;
    if (current_ == 0)
        current_ = 1;
}

void FindState::not_found() {
    failed_ = true;
    current_ = 0;
}

FindState::Step FindState::step(bool forward) {
    if (stale_)
        return Step::SearchAgain;
    if (text_.empty() || failed_)
        return Step::None;
    // Wraps at both ends: with 3 matches, forward from 3 gives 1 and back from 1 gives 3.
    if (total_ > 0)
        current_ = forward ? current_ % total_ + 1 : (current_ + total_ - 2) % total_ + 1;
    return Step::Move;
}

bool FindState::no_match() const {
    return !text_.empty() && (failed_ || (counted_ && total_ == 0));
}

std::string FindState::count_text() const {
    if (text_.empty())
        return "";
    if (no_match())
        return "Keine Treffer";
    if (!counted_ || current_ == 0)
        return "";
    return std::to_string(current_) + " von " + std::to_string(total_);
}

}  // namespace veska::webview
