  // Native messaging: a background's alone, with the "nativeMessaging" permission. A port goes
  // to a host program Veska starts; its messages come in through __veskaNative.
  if (manifestGrants('nativeMessaging')) {
    const nativePorts = new Map();
    runtime.connectNative = (application) => {
      let id = null;
      const waiting = [];
      const send = (request) => {
        if (id === null) { waiting.push(request); return; }
        request.port = id;
        ask(request).catch(report);
      };
      // Chromium names a native port ''.
      const control = makePort('', null, (request) => {
        if (request.kind === 'disconnect') {
          nativePorts.delete(id);
          send({ kind: 'native', operation: 'disconnect' });
        } else {
          send({ kind: 'native', operation: 'post', message: request.message });
        }
      });
      ask({ kind: 'native', operation: 'connect', argument: { application: String(application) } }).then((number) => {
        id = number;
        nativePorts.set(id, control);
        for (const request of waiting.splice(0)) send(request);
      }, (error) => control.close(error.message));
      return control.port;
    };
    // One message, the host's first answer, then the host is let go.
    runtime.sendNativeMessage = callable((application, message) => new Promise((resolve, reject) => {
      const port = runtime.connectNative(application);
      let done = false;
      port.onMessage.addListener((answer) => {
        if (done) return;
        done = true;
        resolve(answer);
        port.disconnect();
      });
      port.onDisconnect.addListener(() => {
        if (done) return;
        done = true;
        reject(new Error(runtime.lastError ? runtime.lastError.message : 'Native host has exited.'));
      });
      port.postMessage(message);
    }));
    Object.defineProperty(window, '__veskaNative', {
      value: (text) => {
        const { port: id, message, disconnect, error } = parse(text);
        const control = nativePorts.get(id);
        if (!control) return null;
        if (disconnect) {
          nativePorts.delete(id);
          control.close(error);
        } else {
          control.message(message);
        }
        return null;
      },
      configurable: false, writable: false,
    });
  }
