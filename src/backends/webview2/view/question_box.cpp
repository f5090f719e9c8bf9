/*
 * Shows a modeless question in a child window and reports the answer through a callback. open()
 * builds the controls, lays them out and starts a timer; until on_armed() calls arm(), the buttons
 * are disabled and finish() ignores every answer. Keys come in through route(), which turns them
 * into the same WM_COMMAND messages as button clicks, and on_message passes those to finish(). Two
 * static lists, one of boxes still waiting for their timer and one of open boxes, hold plain
 * pointers without a lock; the destructor takes the box out of both.
 */
#include "backends/webview2/view/question_box.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "webview/pages/question_texts.hpp"

namespace veska::webview2 {
namespace {

constexpr wchar_t kClass[] = L"Veska.Question";
// The chrome's palette: toolbar #282832, texts #f5f2ff.
constexpr COLORREF kBackground = RGB(0x28, 0x28, 0x32);
constexpr COLORREF kText = RGB(0xF5, 0xF2, 0xFF);

// The boxes whose buttons wait to take clicks, by their thread timer: a timer without a window,
// whose message never passes through a box's dialog navigation.
std::map<UINT_PTR, QuestionBox*>& arming() {
    static std::map<UINT_PTR, QuestionBox*> boxes;
    return boxes;
}

std::vector<QuestionBox*>& open_boxes() {
    static std::vector<QuestionBox*> boxes;
    return boxes;
}

// Shared by the window class and the static controls of every box and never deleted, so no box may
// free it.
HBRUSH background_brush() {
    static HBRUSH brush = CreateSolidBrush(kBackground);
    return brush;
}

int scaled(double scale, int logical) {
    return static_cast<int>(std::lround(logical * scale));
}

// Creates a control without a size, since layout() places it afterwards. WM_SETFONT does not hand
// over the font: it must outlive the control.
HWND child(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int id,
           HFONT font) {
    HWND made = CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (made)
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return made;
}

// The height of text in width pixels, wrapped at words.
int text_height(HWND control, HFONT font, const std::wstring& text, int width) {
    if (text.empty())
        return 0;
    // DT_CALCRECT draws nothing; it grows the rectangle downwards to fit the wrapped lines, so
    // bottom is the height. The font must be selected first, as the measurement depends on it.
    HDC context = GetDC(control);
    HGDIOBJ old = SelectObject(context, font);
    RECT rect{0, 0, width, 0};
    DrawTextW(context, text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(context, old);
    ReleaseDC(control, context);
    return rect.bottom;
}

}  // namespace

std::unique_ptr<QuestionBox> QuestionBox::open(HWND owner, const RECT& area, double scale,
                                               const Question& question, Answered answered) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &QuestionBox::on_message;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = background_brush();
    window_class.lpszClassName = kClass;
    RegisterClassExW(&window_class);  // once; later calls fail harmlessly

    std::unique_ptr<QuestionBox> self(new QuestionBox());
    self->owner_ = owner;
    self->scale_ = scale;
    self->area_ = area;
    self->answered_ = std::move(answered);
    // A child of the main window, above the views' windows: it moves with the window. It is the
    // root of its own dialog navigation (WS_EX_CONTROLPARENT would hand its keys on to the main
    // window).
    self->window_ = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER, 0, 0, 0,
                                    0, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The half-built box is destroyed here, and the callback with it, without being called.
    if (!self->window_)
        return nullptr;
    // The pointer stays good when the unique_ptr is moved to the caller, since the object itself
    // does not move. It is set before the controls exist so that their messages find the box.
    SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    const UINT dpi = static_cast<UINT>(std::lround(96 * scale));
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi))
        self->font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    HFONT font = self->font_ ? self->font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Plain text, never markup; no & shortcuts of the page's.
    self->text_ = child(self->window_, L"STATIC", question.text, SS_LEFT | SS_NOPREFIX, 10, font);
    if (!question.detail.empty())
        self->detail_ =
            child(self->window_, L"STATIC", question.detail, SS_LEFT | SS_NOPREFIX, 11, font);
    if (question.input) {
        self->input_ = child(self->window_, L"EDIT", *question.input,
                             WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 12, font);
    }
    // The ids IDOK and IDCANCEL are the ones dialog navigation sends for Enter and Escape.
    self->accept_ = child(self->window_, L"BUTTON", question.accept,
                          WS_TABSTOP | BS_DEFPUSHBUTTON | WS_DISABLED, IDOK, font);
    if (!question.refuse.empty()) {
        self->refuse_ = child(self->window_, L"BUTTON", question.refuse,
                              WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, IDCANCEL, font);
    }
    self->layout();
    ShowWindow(self->window_, SW_SHOWNA);
    // A disabled button cannot take the focus, so without an input line the box itself holds it
    // until arm(). Keys then still reach route().
    SetFocus(self->input_ ? self->input_ : self->window_);
    // Selects the whole initial text, so typing replaces it.
    if (self->input_)
        SendMessageW(self->input_, EM_SETSEL, 0, -1);
    self->arm_timer_ = SetTimer(nullptr, 0, webview::kQuestionArmMs, &QuestionBox::on_armed);
    // If no timer could be made the box is armed at once; otherwise it could never be answered.
    if (self->arm_timer_)
        arming()[self->arm_timer_] = self.get();
    else
        self->arm();
    open_boxes().push_back(self.get());
    return self;
}

QuestionBox::~QuestionBox() {
    // Without this a later tick would find a dead box in the map.
    if (arm_timer_) {
        KillTimer(nullptr, arm_timer_);
        arming().erase(arm_timer_);
    }
    auto& boxes = open_boxes();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
    if (window_) {
        // DestroyWindow sends messages to on_message while the object is being torn down; with the
        // pointer cleared they go to DefWindowProcW.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // Comes after DestroyWindow, as the controls use the font until they are gone.
    if (font_)
        DeleteObject(font_);
}

void QuestionBox::layout() {
    const int margin = scaled(scale_, 12);
    const int gap = scaled(scale_, 8);
    const int button_width = scaled(scale_, 96);
    const int button_height = scaled(scale_, 28);
    const int area_width = area_.right - area_.left;
    // At scale 1 an area 800 wide gives 440, one of 300 gives 300 - 24 = 276, and one of 150 gives
    // the minimum of 200, wider than the area.
    const int width =
        std::max(scaled(scale_, 200), std::min(scaled(scale_, 440), area_width - 2 * margin));
    const int inner = width - 2 * margin;
    HFONT font = font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    int y = margin;
    const auto line = [&](HWND control) {
        if (!control)
            return;
        // The text is read back from the control, so layout() can run again without the Question.
        // At most 4095 characters are measured, and a line's height stops at 240 logical pixels.
        wchar_t buffer[4096] = {};
        GetWindowTextW(control, buffer, 4096);
        const int height = std::min(text_height(control, font, buffer, inner), scaled(scale_, 240));
        MoveWindow(control, margin, y, inner, height, FALSE);
        y += height + gap;
    };
    line(text_);
    line(detail_);
    if (input_) {
        MoveWindow(input_, margin, y, inner, button_height, FALSE);
        y += button_height + gap;
    }
    // Buttons are placed from the right. With width 440 at scale 1, refuse is at 440 - 12 - 96 =
    // 332 and accept at 332 - 104 = 228; a lone accept takes 332.
    int x = width - margin - button_width;
    if (refuse_) {
        MoveWindow(refuse_, x, y, button_width, button_height, FALSE);
        x -= button_width + gap;
    }
    MoveWindow(accept_, x, y, button_width, button_height, FALSE);
    y += button_height + margin;
    // At the top left of the tab, just below the chrome's bar, above every view.
    SetWindowPos(window_, HWND_TOP, area_.left + margin, area_.top + margin, width, y,
                 SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

// The scale stays the one given to open(); only the area changes. layout() does not show the
// window, so a hidden box stays hidden.
void QuestionBox::place(const RECT& area) {
    area_ = area;
    layout();
}

void QuestionBox::show(bool shown) {
    ShowWindow(window_, shown ? SW_SHOWNA : SW_HIDE);
}

bool QuestionBox::route(MSG& message) {
    for (QuestionBox* box : open_boxes()) {
        // Returns from inside the loop on purpose: the call may run finish(), whose callback can
        // destroy the box and change the vector being walked.
        if (box->window_ && (message.hwnd == box->window_ || IsChild(box->window_, message.hwnd)))
            return IsDialogMessageW(box->window_, &message) != FALSE;
    }
    return false;
}

void QuestionBox::finish(bool accepted) {
    // The disabled buttons are not enough: Escape arrives as IDCANCEL even in a box without such a
    // button. An empty answered_ means the answer was already given.
    if (!armed_ || !answered_)
        return;
    std::wstring text;
    if (input_) {
        const int length = GetWindowTextLengthW(input_);
        // GetWindowTextW also writes a terminator, so the buffer has one character more, which is
        // cut off again. For "abc" the size goes 4, then 3.
        text.resize(static_cast<std::size_t>(length) + 1);
        GetWindowTextW(input_, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
    }
    ShowWindow(window_, SW_HIDE);
    // The answer may destroy this box: nothing of it is touched afterwards.
    auto answered = std::move(answered_);
    // A moved-from std::function has no promised state; clearing it makes the test at the top
    // reliable.
    answered_ = nullptr;
    answered(accepted, std::move(text));
}

void CALLBACK QuestionBox::on_armed(HWND, UINT, UINT_PTR timer, DWORD) {
    // A thread timer repeats, so it is stopped at its first tick.
    KillTimer(nullptr, timer);
    const auto found = arming().find(timer);
    // KillTimer does not remove a WM_TIMER already in the queue, so a tick can come after its box
    // was destroyed and is dropped.
    if (found == arming().end())
        return;
    QuestionBox* box = found->second;
    arming().erase(found);
    // Keeps the destructor from killing a timer id that Windows may have given out again.
    box->arm_timer_ = 0;
    box->arm();
}

void QuestionBox::arm() {
    armed_ = true;
    EnableWindow(accept_, TRUE);
    if (refuse_)
        EnableWindow(refuse_, TRUE);
    // With an input line the focus is left alone, so typing is not interrupted.
    if (!input_)
        SetFocus(accept_);
}

LRESULT CALLBACK QuestionBox::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<QuestionBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_COMMAND:
            // BN_CLICKED is itself 0, as is the code of commands from dialog keys. The edit
            // control's notices have other codes and pass by.
            if (HIWORD(wparam) == BN_CLICKED || HIWORD(wparam) == 0) {
                if (LOWORD(wparam) == IDOK) {
                    // self may be gone when finish() returns, so nothing after it touches the box.
                    self->finish(true);
                    return 0;
                }
                // Escape closes a box of one button too, as its answer.
                if (LOWORD(wparam) == IDCANCEL) {
                    self->finish(self->refuse_ == nullptr);
                    return 0;
                }
            }
            break;
        case WM_CTLCOLORSTATIC: {
            HDC context = reinterpret_cast<HDC>(wparam);
            SetTextColor(context, kText);
            SetBkColor(context, kBackground);
            // Windows fills the control's background with the returned brush, while SetBkColor
            // covers the cells behind the letters; both need the same colour.
            return reinterpret_cast<LRESULT>(background_brush());
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veska::webview2
