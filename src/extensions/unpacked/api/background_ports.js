  // The background's side of ports.
  const [onConnect, connected, connectListeners] = makeEvent();
  const ports = new Map();
  function connectPort(text) {
    const { port: id, name, sender } = parse(text);
    if (!connectListeners.length) return 'none';
    const control = makePort(name, sender, (request) => {
      request.port = id;
      if (request.kind === 'disconnect') ports.delete(id);
      ask(request).catch(report);
    });
    ports.set(id, control);
    connected(control.port);
    return 'connected';
  }
  function portEvent(text) {
    const { port: id, message, disconnect } = parse(text);
    const control = ports.get(id);
    if (!control) return null;
    if (disconnect) {
      ports.delete(id);
      control.close();
    } else {
      control.message(message);
    }
    return null;
  }
  runtime.onConnect = onConnect;
