// What the program shows of its own over the views, as a user would see it: its question boxes
// (class Veska.Question), the fullscreen notice (Veska.FullscreenNotice) and the main window's
// frame; and a user's clicks and typing in a question.

#include <string>
#include <vector>

#include "fake.hpp"

namespace fake {
namespace {

std::wstring class_of(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

std::string text_of(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return narrow(text);
}

// The shown child windows of the main window of a class.
std::vector<HWND> shown(const wchar_t* name) {
    struct Search {
        const wchar_t* name;
        std::vector<HWND> found;
    } search{name, {}};
    EnumChildWindows(
        main_window(),
        [](HWND window, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            if (class_of(window) == wanted.name && IsWindowVisible(window))
                wanted.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> list;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        list.push_back(child);
    return list;
}

// A click that waits until the button takes clicks.
struct PendingClick {
    std::string label;
};
std::vector<PendingClick> pending;

bool try_click(const std::string& label) {
    for (HWND box : shown(L"Veska.Question")) {
        for (HWND child : children(box)) {
            if (class_of(child) != L"Button" || text_of(child) != label)
                continue;
            if (!IsWindowEnabled(child))
                return false;
            record("clicked " + label);
            SendMessageW(box, WM_COMMAND,
                         MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(child)), BN_CLICKED),
                         reinterpret_cast<LPARAM>(child));
            return true;
        }
    }
    return false;
}

}  // namespace

// "question text=… detail=… input=… buttons=A,B", one per shown question, or "question none".
void record_questions() {
    const auto boxes = shown(L"Veska.Question");
    if (boxes.empty())
        record("question none");
    for (HWND box : boxes) {
        std::string statics, input = "-", buttons;
        for (HWND child : children(box)) {
            const auto kind = class_of(child);
            if (kind == L"Static") {
                statics.append(statics.empty() ? "text=" : " detail=");
                statics.append(text_of(child));
            } else if (kind == L"Edit") {
                input = text_of(child);
            } else if (kind == L"Button") {
                if (!buttons.empty())
                    buttons.push_back(',');
                buttons.append(text_of(child));
                if (!IsWindowEnabled(child))
                    buttons.append("(off)");
            }
        }
        record("question " + statics + " input=" + input + " buttons=" + buttons);
    }
}

void click_question(const std::string& label) {
    if (!try_click(label))
        pending.push_back({label});
}

void retry_clicks() {
    auto waiting = std::move(pending);
    pending.clear();
    for (auto& click : waiting) {
        if (!try_click(click.label))
            pending.push_back(click);
    }
}

void type_into_question(const std::string& text) {
    for (HWND box : shown(L"Veska.Question")) {
        for (HWND child : children(box)) {
            if (class_of(child) == L"Edit") {
                SetWindowTextW(child, widen(text).c_str());
                record("typed " + text);
                return;
            }
        }
    }
    record("command-failed no input to type into");
}

// A key pressed in the question, where the keyboard's focus is: posted, so that it takes the
// program's own way through its message loop.
void key_in_question(UINT key) {
    for (HWND box : shown(L"Veska.Question")) {
        HWND focus = GetFocus();
        HWND target = focus && (focus == box || IsChild(box, focus)) ? focus : box;
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
        record("keyed " + std::to_string(key));
        return;
    }
    record("command-failed no question for a key");
}

// "notice TEXT" for a shown fullscreen notice, or "notice none".
void record_notice() {
    const auto notices = shown(L"Veska.FullscreenNotice");
    record(notices.empty() ? "notice none" : "notice " + text_of(notices.front()));
}

// "window framed=1 W H": whether the main window has its frame, and its outer size.
void record_window() {
    HWND window = main_window();
    RECT rect{};
    GetWindowRect(window, &rect);
    const bool framed = (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
    record(std::string("window framed=") + (framed ? "1 " : "0 ") +
           std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top));
}

}  // namespace fake
