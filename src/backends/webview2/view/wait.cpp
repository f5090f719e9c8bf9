/*
 * Pumps the calling thread's messages until a condition holds, sleeping while the queue is empty;
 * the deadline is checked only then, so a long handler can overrun it.
 */
#include "backends/webview2/view/wait.hpp"

namespace veska::webview2 {

bool run_messages_until(const std::function<bool()>& done, DWORD timeout_ms) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    while (!done()) {
        MSG message;
        while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // For the loop that runs the program; this wait ends unfinished.
                PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            break;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        // Sleeps for the rest at most: 45000 of 60000 ms gone leaves 15000. MWMO_INPUTAVAILABLE
        // also wakes for input already seen but still queued.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
    return true;
}

}  // namespace veska::webview2
