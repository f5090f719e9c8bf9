  // A content script's interfaces are complete here; what follows is the background's alone.
  if (content) {
    // runtime.onConnect hears tabs.connect (tabs_content.js).
    Object.defineProperty(window, 'chrome', { value: chrome, configurable: true, writable: true });
    Object.defineProperty(window, 'browser', { value: chrome, configurable: true, writable: true });
    return;
  }
