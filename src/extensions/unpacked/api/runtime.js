  // runtime messages: a content script's go to its extension's background, which answers with
  // sendResponse, a returned promise, or true and a later sendResponse.
  const [onMessage, , messageListeners] = makeEvent();
  const noReceiver = 'Could not establish connection. Receiving end does not exist.';
  runtime.onMessage = onMessage;
  runtime.sendMessage = callable((...args) => {
    let target = null, message;
    if (args.length >= 2 && (args[0] === null || args[0] === undefined || typeof args[0] === 'string')) {
      target = args[0];
      message = args[1];
    } else {
      message = args[0];
    }
    if (target && target !== veska.id) return Promise.reject(new Error(noReceiver));
    // The background hears content scripts and the extension's pages (popup, options); its
    // own go to the page shown, Veska says when there is none.
    return ask({ kind: 'message', message: message === undefined ? null : parse(stringify(message)) });
  });
  // Ports: a content script connects to its background, which hears onConnect; each side posts
  // on its port and hears the other's messages and the end.
  function makePort(name, sender, send) {
    const [onPortMessage, portMessage] = makeEvent();
    const [onDisconnect, disconnected] = makeEvent();
    let closed = false;
    const port = {
      name,
      onMessage: onPortMessage,
      onDisconnect,
      postMessage(message) {
        if (closed) throw new Error('Attempting to use a disconnected port object');
        send({ kind: 'post', message: message === undefined ? null : parse(stringify(message)) });
      },
      disconnect() {
        if (closed) return;
        closed = true;
        send({ kind: 'disconnect' });
      },
    };
    if (sender) port.sender = sender;
    const control = {
      port,
      message: (message) => { if (!closed) portMessage(message, port); },
      close: (error) => {
        if (closed) return;
        closed = true;
        lastError = error ? { message: error } : undefined;
        try { disconnected(port); } finally { lastError = undefined; }
      },
      get closed() { return closed; },
    };
    return control;
  }
  const openPorts = new Set();
  runtime.connect = (...args) => {
    const target = typeof args[0] === 'string' ? args.shift() : null;
    const info = args[0] || {};
    const name = info.name === undefined ? '' : String(info.name);
    let id = null;
    const waiting = [];
    const send = (request) => {
      if (id === null) { waiting.push(request); return; }
      request.port = id;
      ask(request).catch(report);
    };
    const control = makePort(name, null, send);
    if (!content || (target && target !== veska.id)) {
      setTimeout(() => control.close(noReceiver));
      return control.port;
    }
    const receive = () => ask({ kind: 'receive', port: id }).then((answer) => {
      for (const message of answer.messages) control.message(message);
      if (answer.closed) {
        openPorts.delete(control);
        control.close(answer.error ? answer.error.error : undefined);
      } else if (!control.closed) receive();
    }, () => control.close());
    ask({ kind: 'connect', name }).then((number) => {
      id = number;
      openPorts.add(control);
      for (const request of waiting.splice(0)) send(request);
      receive();
    }, (error) => control.close(error.message));
    return control.port;
  };
  // A page that goes away ends its ports, as far as it can still tell.
  if (content) {
    addEventListener('pagehide', () => {
      for (const control of openPorts) control.port.disconnect();
      openPorts.clear();
    });
  }

  runtime.openOptionsPage = callable(() => Promise.reject(new Error('runtime.openOptionsPage is not supported in Veska.')));
  // Chromium opens that address once the extension is removed; Veska opens nothing then.
  runtime.setUninstallURL = callable(() => Promise.reject(new Error('runtime.setUninstallURL is not supported in Veska.')));

  // The background's side: one message from a content script, answered once.
  function deliver(text) {
    const { message, sender } = parse(text);
    return new Promise((resolve) => {
      let done = false;
      const finish = (answer) => { if (!done) { done = true; resolve(stringify(answer)); } };
      const respond = (value) => finish({ value });
      if (!messageListeners.length) { finish({ error: noReceiver }); return; }
      let waiting = false;
      for (const listener of messageListeners.slice()) {
        let result;
        try { result = listener(message, sender, respond); } catch (error) { report(error); continue; }
        if (result === true) waiting = true;
        else if (result && typeof result.then === 'function') {
          waiting = true;
          result.then(respond, (error) => finish({ error: error && error.message ? error.message : String(error) }));
        }
      }
      // Chromium closes the port when nobody will answer; the caller gets undefined.
      if (!waiting) finish({});
    });
  }
