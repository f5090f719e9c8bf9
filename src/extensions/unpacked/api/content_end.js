  // A content script's interfaces are complete here; what follows is the background's alone.
  if (content) {
    // runtime.onConnect hears tabs.connect (tabs_content.js).
    Object.freeze(runtime);
    Object.freeze(chrome);
    Object.defineProperty(window, 'chrome', { value: chrome, configurable: false, writable: false });
    Object.defineProperty(window, 'browser', { value: chrome, configurable: false, writable: false });
    return;
  }
