#pragma once
// The document script every frame gets before its own scripts: window.ipc, frozen and
// unreplaceable. Where the view has our message handler (the UI view only), postMessage hands
// the value to it, captured before any page script can touch window.webkit; elsewhere (tab
// views have no handler) postMessage does nothing.

namespace veska::webview {

inline constexpr const char* kIpcScript = R"js((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.ipc;
  const send = handler ? handler.postMessage.bind(handler) : null;
  const postMessage = send ? (s) => { send(s); } : () => {};
  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage }) });
})();)js";

}  // namespace veska::webview

namespace veska::webview {

// The same for engines that give a page the message call window.chrome.webview.postMessage
// (WebView2): captured before any page script runs; where the view takes no messages it does
// nothing.
inline constexpr const char* kWebMessageIpcScript = R"js((() => {
  const channel = window.chrome && window.chrome.webview;
  const send = channel && channel.postMessage ? channel.postMessage.bind(channel) : null;
  const postMessage = send ? (s) => { send(s); } : () => {};
  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage }) });
})();)js";

}  // namespace veska::webview
