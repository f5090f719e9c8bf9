(function (veska) {
  'use strict';
  const content = veska.context === 'content';
  // A background only in the extension's own documents; the view never leaves its origin, this
  // is a second lock. A content script's world gets the interfaces once per document.
  if (!content && (location.protocol !== 'chrome-extension:' || location.host !== veska.id)) return;
  if (content && window.chrome && window.chrome.runtime && window.chrome.runtime.id === veska.id) return;

  const base = 'chrome-extension://' + veska.id + '/';
  const report = (error) => { try { console.error(error); } catch (e) { /* nothing to tell */ } };
  const { parse, stringify } = JSON;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const bridge = handlers && handlers[veska.bridge];
  const post = bridge ? bridge.postMessage.bind(bridge) : null;

  // One request over the bridge; its answer is {value} or {error}.
  function ask(request) {
    if (!post) return Promise.reject(new Error('Extension bridge not available.'));
    if (content) {
      request.url = location.href;
      request.title = document.title;
      request.subframe = window.top !== window;
    }
    return Promise.resolve(post(stringify(request))).then((text) => {
      const answer = parse(text);
      if (answer.error !== undefined) throw new Error(answer.error);
      return answer.value;
    });
  }

  // An extension event: listeners are called in the order they were added, each once per event;
  // one that throws does not keep the others from hearing it. The dispatch stays here.
  function makeEvent(onFirst) {
    const listeners = [];
    const event = Object.freeze({
      addListener(listener) {
        if (typeof listener === 'function' && !listeners.includes(listener)) {
          listeners.push(listener);
          if (onFirst) onFirst();
        }
      },
      removeListener(listener) {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      },
      hasListener(listener) { return listeners.includes(listener); },
      hasListeners() { return listeners.length > 0; },
    });
    const dispatch = (...args) => {
      const results = [];
      for (const listener of listeners.slice()) {
        try { results.push(listener(...args)); } catch (error) { report(error); }
      }
      return results;
    };
    return [event, dispatch, listeners];
  }

  const runtime = {
    id: veska.id,
    getURL(path) {
      const text = String(path);
      return base + (text.startsWith('/') ? text.slice(1) : text);
    },
    getManifest() { return parse(stringify(veska.manifest)); },
  };
  // Set only while a callback of a failed call runs; runtime itself is frozen.
  let lastError;
  Object.defineProperty(runtime, 'lastError', { get: () => lastError, enumerable: true });

  // Promise or callback, as the caller chooses: with a callback the result goes to it, and a
  // failure sets runtime.lastError while it runs.
  function callable(run) {
    return function (...args) {
      const callback = typeof args[args.length - 1] === 'function' ? args.pop() : null;
      let promise;
      try { promise = Promise.resolve(run(...args)); } catch (error) { promise = Promise.reject(error); }
      if (!callback) return promise;
      promise.then((value) => {
        try { callback(value); } catch (error) { report(error); }
      }, (error) => {
        lastError = { message: error && error.message ? error.message : String(error) };
        try { callback(); } catch (failure) { report(failure); } finally { lastError = undefined; }
      });
      return undefined;
    };
  }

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
    if (!content) return Promise.reject(new Error(noReceiver));  // no other pages of its own yet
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
    Object.freeze(port);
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

  // storage: each area's calls go to Veska, which keeps the extension's storage.
  let watching = false;
  const [onChanged, changed] = makeEvent(() => watch());
  const areaEvents = {};
  function watch() {
    if (watching) return;
    watching = true;
    let since = -1;
    const next = () => ask({ kind: 'watch', since }).then((answer) => {
      if (since >= 0) {
        for (const change of answer.changes) {
          changed(change.changes, change.area);
          if (areaEvents[change.area]) areaEvents[change.area][1](change.changes);
        }
      }
      since = answer.last;
      next();
    }, report);
    next();
  }
  function area(name) {
    const call = (operation) => callable((argument) => ask({
      kind: 'storage', area: name, operation,
      argument: argument === undefined ? null : parse(stringify(argument)),
    }).then((value) => (operation === 'get' || operation === 'getBytesInUse' ? value : undefined)));
    areaEvents[name] = makeEvent(() => watch());
    return Object.freeze({
      get: call('get'), set: call('set'), remove: call('remove'), clear: call('clear'),
      getBytesInUse: call('getBytesInUse'), onChanged: areaEvents[name][0],
    });
  }
  const storage = Object.freeze({ local: area('local'), sync: area('sync'), session: area('session'), onChanged });

  // i18n: the messages come with the script, from the user's language down to the default.
  const messages = veska.messages || {};
  const i18n = Object.freeze({
    getMessage(name, substitutions) {
      const message = messages[String(name).toLowerCase()];
      if (message === undefined) return '';
      const list = substitutions === undefined ? [] : Array.isArray(substitutions) ? substitutions : [substitutions];
      return message.replace(/\$(\$|[1-9])/g, (all, which) =>
        which === '$' ? '$' : (list[which - 1] === undefined ? '' : String(list[which - 1])));
    },
    getUILanguage() { return veska.uiLanguage; },
    getAcceptLanguages: callable(() => [veska.uiLanguage]),
  });

  const chrome = { runtime, storage, i18n, extension: Object.freeze({ getURL: runtime.getURL }) };
  if (content) {
    // Only tabs.connect would reach these, and Veska has no tabs interface yet.
    runtime.onConnect = makeEvent()[0];
    Object.freeze(runtime);
    Object.defineProperty(window, 'chrome', { value: Object.freeze(chrome), configurable: false, writable: false });
    Object.defineProperty(window, 'browser', { value: chrome, configurable: false, writable: false });
    return;
  }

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

  const [onInstalled, installed] = makeEvent();
  const [onStartup, started] = makeEvent();
  runtime.onInstalled = onInstalled;
  runtime.onStartup = onStartup;
  Object.freeze(runtime);
  Object.defineProperty(window, 'chrome', { value: Object.freeze(chrome), configurable: false, writable: false });
  Object.defineProperty(window, 'browser', { value: chrome, configurable: false, writable: false });
  // Veska hands messages in through this one name.
  Object.defineProperty(window, '__veskaDeliver', { value: deliver, configurable: false, writable: false });
  Object.defineProperty(window, '__veskaConnect', { value: connectPort, configurable: false, writable: false });
  Object.defineProperty(window, '__veskaPort', { value: portEvent, configurable: false, writable: false });

  if (veska.worker) {
    // A service worker's global scope, as far as a page can be one.
    const workerURL = base + veska.workerPath;
    if (!veska.module) {
      // Synchronous, in order, each script in the global scope, as in a classic worker.
      self.importScripts = function importScripts(...urls) {
        for (const url of urls) {
          const address = new URL(String(url), workerURL).href;
          const request = new XMLHttpRequest();
          request.open('GET', address, false);
          request.send();
          if (request.status !== 200) throw new DOMException('importScripts: ' + address + ' did not load', 'NetworkError');
          (0, eval)(request.responseText + '\n//# sourceURL=' + address);
        }
      };
    }
    self.skipWaiting = () => Promise.resolve();
    self.clients = Object.freeze({ claim: () => Promise.resolve(), matchAll: () => Promise.resolve([]) });
  }

  // The launch events come once every script of the page has run, as after a worker's first
  // evaluation.
  addEventListener('load', () => {
    if (veska.launch === 'startup') {
      started();
      return;
    }
    if (veska.worker) {
      for (const name of ['install', 'activate']) {
        const event = new Event(name);
        event.waitUntil = () => {};
        dispatchEvent(event);
      }
    }
    installed(veska.launch === 'update' ? { reason: 'update', previousVersion: veska.previousVersion } : { reason: 'install' });
  }, { once: true });
})
