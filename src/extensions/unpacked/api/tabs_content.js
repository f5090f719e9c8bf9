  // tabs.sendMessage reaches a content script here, in its extension's world only; the token
  // lets Veska find the document's tab.
  if (content) {
    Object.defineProperty(window, '__veskaDeliver', { value: deliver, configurable: false, writable: false });
    Object.defineProperty(window, '__veskaToken', { value: token, configurable: false, writable: false });
  }
