#pragma once
// Waiting for the component: WebView2 makes environments and controllers asynchronously and
// calls back through the thread's messages, while the contract's create returns once the view
// exists. So the caller runs the messages until the completion has come; the event loop's own
// message only queues host events meanwhile (app/event_loop.hpp), so no event is handled inside
// another.

#include <windows.h>

#include <functional>

namespace veska::webview2 {

// How long a creation may take: a first start of the runtime on a slow disk takes seconds.
inline constexpr DWORD kCreationTimeoutMs = 60'000;

// Runs the thread's messages until done() is true (true) or timeout_ms have passed (false).
bool run_messages_until(const std::function<bool()>& done, DWORD timeout_ms);

}  // namespace veska::webview2
