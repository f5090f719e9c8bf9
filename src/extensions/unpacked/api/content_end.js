  // A content script's interfaces are complete here; what follows is the background's alone.
  if (content) {
    // Only tabs.connect would reach these, and Veska has no tabs interface yet.
    runtime.onConnect = makeEvent()[0];
    Object.defineProperty(window, 'chrome', { value: chrome, configurable: true, writable: true });
    Object.defineProperty(window, 'browser', { value: chrome, configurable: true, writable: true });
    return;
  }
