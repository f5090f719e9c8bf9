#pragma once
// A question a tab asks over its page: a small window of its own at the top of the tab, above
// the views, with the question as plain text, an optional input line and one or two buttons.
// It is modeless: the message loop goes on (nothing is handled inside another handler) and the
// rest of the window stays usable. Its buttons take clicks only kQuestionArmMs after it appears.
// Enter, Escape and Tab act in it as in a dialog (QuestionBox::route, from the message loop).

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veska::webview2 {

struct Question {
    std::wstring text;
    std::wstring detail;                // a second line, or none
    std::optional<std::wstring> input;  // an input line with this text, or none
    std::wstring accept;                // the first button, Enter
    std::wstring refuse;                // the second button, Escape; empty: only the first
};

class QuestionBox {
  public:
    // answered gets whether the first button was chosen, and the input line's text; it is
    // called at most once, after the box has closed, and never after the box is destroyed.
    using Answered = std::function<void(bool accepted, std::wstring input)>;
    // Opens over area, a rectangle in owner's client area (physical pixels).
    static std::unique_ptr<QuestionBox> open(HWND owner, const RECT& area, double scale,
                                             const Question& question, Answered answered);
    ~QuestionBox();
    QuestionBox(const QuestionBox&) = delete;
    QuestionBox& operator=(const QuestionBox&) = delete;

    // Follows the tab's place; hides the box while the tab is hidden or covered.
    void place(const RECT& area);
    void show(bool shown);

    // Lets an open box take the keys of its dialog navigation; true when the message was its.
    static bool route(MSG& message);

  private:
    QuestionBox() = default;
    static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM, LPARAM);
    static void CALLBACK on_armed(HWND, UINT, UINT_PTR timer, DWORD);
    void arm();
    void layout();
    void finish(bool accepted);

    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    HWND text_ = nullptr;
    HWND detail_ = nullptr;
    HWND input_ = nullptr;
    HWND accept_ = nullptr;
    HWND refuse_ = nullptr;
    HFONT font_ = nullptr;
    double scale_ = 1.0;
    RECT area_{};
    Answered answered_;
    UINT_PTR arm_timer_ = 0;
    bool armed_ = false;
};

}  // namespace veska::webview2
