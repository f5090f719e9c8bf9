#pragma once
// The find bar's count: which match is highlighted and how many the page has, as the engine
// reports them in answers that arrive in any order. The engine names no current match, so the
// position counts from the first match a new search highlights and follows the user's steps,
// wrapping at either end.

#include <string>

namespace veska::webview {

class FindState {
  public:
    // A new search for `text` starts from the top of the page; an empty text is no search.
    void search(std::string text);
    // The document changed: its matches are gone, and the next step searches again.
    void page_changed();

    // Answers of the engine.
    void counted(unsigned total);
    void found();
    void not_found();

    // What a step to the next or previous match does.
    enum class Step { None, SearchAgain, Move };
    Step step(bool forward);

    const std::string& text() const { return text_; }
    // "2 von 3", "Keine Treffer", or "" while nothing is known.
    std::string count_text() const;
    bool no_match() const;

  private:
    std::string text_;      // what the last search looked for
    unsigned current_ = 0;  // 1-based index of the highlighted match; 0: none
    unsigned total_ = 0;    // matches on the page
    bool counted_ = false;  // total_ is known
    bool failed_ = false;
    bool stale_ = false;  // the page changed since the last search
};

}  // namespace veska::webview
