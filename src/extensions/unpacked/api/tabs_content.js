  // tabs.sendMessage reaches a content script here, in its extension's world only; the token
  // lets Veska find the document's tab.
  if (content) {
    Object.defineProperty(window, '__veskaDeliver', { value: deliver, configurable: false, writable: false });
    Object.defineProperty(window, '__veskaToken', { value: token, configurable: false, writable: false });
  }
  // tabs.connect: the background's port reaches runtime.onConnect here; what the background
  // posts waits in Veska until this side's one held request takes it, as for runtime.connect.
  if (content) {
    const [onTabConnect, tabConnected, tabConnectListeners] = makeEvent();
    runtime.onConnect = onTabConnect;
    Object.defineProperty(window, '__veskaTabConnect', {
      value(text) {
        const { port: id, name, sender } = parse(text);
        if (!tabConnectListeners.length) return 'none';
        const control = makePort(name, sender, (request) => {
          request.port = id;
          if (request.kind === 'disconnect') openPorts.delete(control);
          ask(request).catch(report);
        });
        openPorts.add(control);
        const receive = () => ask({ kind: 'receive', port: id }).then((answer) => {
          for (const message of answer.messages) control.message(message);
          if (answer.closed) {
            openPorts.delete(control);
            control.close();
          } else if (!control.closed) receive();
        }, () => control.close());
        receive();
        tabConnected(control.port);
        return 'connected';
      },
      configurable: false, writable: false,
    });
  }
