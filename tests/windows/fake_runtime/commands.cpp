// The test's commands: lines appended to VESKA_FAKE_RUNTIME_COMMANDS, read every few
// milliseconds from the thread's message loop, each raising what the runtime would raise.
//   message N TEXT          the page of view N posts TEXT (WebMessageReceived)
//   request N URI           view N's page requests URI (WebResourceRequested when filtered)
//   socket N URI            view N's page opens a WebSocket to URI
//   key N CODE [MODS]       a key-down in view N (AcceleratorKeyPressed); MODS: ctrl+shift+alt,
//                           and +repeat for the repetition of a key held down
//   download N NAME         view N starts a download proposed as NAME in Downloads
//   fail N KIND             view N's process failed (COREWEBVIEW2_PROCESS_FAILED_KIND)
//   navigate N URI          view N's page goes to URI by itself
//   newwindow N URI USER    view N's page asks for a new window (USER: 1 after a gesture)
//   title N TEXT            view N's document title becomes TEXT
//   icon N HEX              view N's site icon becomes the bytes HEX ("": none)
//   navfail N STATUS URI    view N's page goes to URI, which fails with WebErrorStatus STATUS
//   dialog N KIND TEXT      view N's page asks for a script dialog (KIND: the
//                           COREWEBVIEW2_SCRIPT_DIALOG_KIND; TEXT: message[|prompt's default])
//   fullscreen N 0|1        view N's page leaves or enters fullscreen
//   progress K GOT TOTAL    the process's download K (from 1) has GOT of TOTAL bytes
//   dlstate K STATE REASON  download K's COREWEBVIEW2_DOWNLOAD_STATE becomes STATE, for REASON
//   resize W H              the main window's client area becomes W × H pixels
//   question                records the question boxes shown over the views
//   click LABEL             clicks the question's button LABEL once it takes clicks
//   type TEXT               types TEXT into the question's input line
//   keyin CODE              presses the key CODE where the question has the keyboard's focus
//   notice                  records the fullscreen notice shown
//   window                  records the main window's frame and size
//   close                   the main window's close button

#include <cstdio>
#include <sstream>

#include "view.hpp"

namespace fake {

void record_questions();
void click_question(const std::string& label);
void retry_clicks();
void type_into_question(const std::string& text);
void key_in_question(UINT key);
void record_notice();
void record_window();

namespace {

std::wstring commands_path() {
    wchar_t value[2048] = {};
    const DWORD length = GetEnvironmentVariableW(L"VESKA_FAKE_RUNTIME_COMMANDS", value, 2048);
    return length > 0 && length < 2048 ? std::wstring(value) : std::wstring();
}

std::string rest_of(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest.front() == ' ')
        rest.erase(0, 1);
    return rest;
}

void resize(int width, int height) {
    HWND window = main_window();
    if (!window)
        return;
    RECT rect{0, 0, width, height};
    AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)),
                             GetDpiForWindow(window));
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window, &client);
    record("resized " + std::to_string(client.right) + " " + std::to_string(client.bottom));
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "close") {
        record("command close");
        PostMessageW(main_window(), WM_CLOSE, 0, 0);
        return;
    }
    if (word == "resize") {
        int width = 0, height = 0;
        in >> width >> height;
        resize(width, height);
        return;
    }
    if (word == "question") {
        record_questions();
        return;
    }
    if (word == "click") {
        click_question(rest_of(in));
        return;
    }
    if (word == "type") {
        type_into_question(rest_of(in));
        return;
    }
    if (word == "keyin") {
        UINT key = 0;
        in >> key;
        key_in_question(key);
        return;
    }
    if (word == "notice") {
        record_notice();
        return;
    }
    if (word == "window") {
        record_window();
        return;
    }
    if (word == "progress" || word == "dlstate") {
        int number = 0;
        long long first = 0, second = 0;
        in >> number >> first >> second;
        if (word == "progress")
            download_progress(number, first, second);
        else
            download_state(number, static_cast<int>(first), static_cast<int>(second));
        return;
    }
    int number = 0;
    in >> number;
    auto* target = controller(number);
    if (!target) {
        record("command-failed no view " + std::to_string(number) + ": " + (line));
        return;
    }
    WebView* view = target->view();
    if (word == "message") {
        view->web_message(rest_of(in));
    } else if (word == "request") {
        view->resource_request(rest_of(in));
    } else if (word == "socket") {
        view->socket(rest_of(in));
    } else if (word == "key") {
        UINT code = 0;
        std::string modifiers;
        in >> code >> modifiers;
        target->press_key(code, modifiers.find("ctrl") != std::string::npos,
                          modifiers.find("shift") != std::string::npos,
                          modifiers.find("alt") != std::string::npos,
                          modifiers.find("repeat") != std::string::npos);
    } else if (word == "download") {
        view->download(rest_of(in));
    } else if (word == "fail") {
        int kind = 0;
        in >> kind;
        view->process_failed(kind);
    } else if (word == "navigate") {
        view->navigation(rest_of(in), true);
    } else if (word == "navfail") {
        int status = 0;
        in >> status;
        view->failed_navigation(rest_of(in), status);
    } else if (word == "dialog") {
        int kind = 0;
        in >> kind;
        const std::string text = rest_of(in);
        const auto bar = text.find('|');
        view->script_dialog(kind, text.substr(0, bar),
                            bar == std::string::npos ? "" : text.substr(bar + 1));
    } else if (word == "fullscreen") {
        int full = 0;
        in >> full;
        view->fullscreen(full != 0);
    } else if (word == "newwindow") {
        std::string uri;
        int by_user = 0;
        in >> uri >> by_user;
        view->new_window(uri, by_user != 0);
    } else if (word == "title") {
        view->set_title(rest_of(in));
    } else if (word == "icon") {
        const std::string hex = rest_of(in);
        std::string bytes;
        for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
        view->icon(bytes);
    } else {
        record("command-failed unknown: " + (line));
    }
}

void CALLBACK poll(HWND, UINT, UINT_PTR, DWORD) {
    static long offset = 0;
    static std::string partial;
    static const std::wstring path = commands_path();
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return;
    std::fseek(file, offset, SEEK_SET);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        partial.append(buffer, got);
        offset += static_cast<long>(got);
    }
    std::fclose(file);
    retry_clicks();
    std::size_t end = 0;
    while ((end = partial.find('\n')) != std::string::npos) {
        std::string line = partial.substr(0, end);
        partial.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            run(line);
    }
}

}  // namespace

void start_commands() {
    static bool started = false;
    if (started || commands_path().empty())
        return;
    started = true;
    SetTimer(nullptr, 0, 20, &poll);
}

bool wildcard(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace fake
