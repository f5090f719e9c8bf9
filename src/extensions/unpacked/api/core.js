  const content = veska.context === 'content';
  // A background only in the extension's own documents; the view never leaves its origin, this
  // is a second lock. A content script's world gets the interfaces once per document.
  if (!content && (location.protocol !== 'chrome-extension:' || location.host !== veska.id)) return;
  if (content && window.chrome && window.chrome.runtime && window.chrome.runtime.id === veska.id) return;

  const base = 'chrome-extension://' + veska.id + '/';
  // The manifest's permissions, which the parts below read to offer their interfaces.
  const permissions = (veska.manifest && Array.isArray(veska.manifest.permissions)) ? veska.manifest.permissions : [];
  const report = (error) => { try { console.error(error); } catch (e) { /* nothing to tell */ } };
  const { parse, stringify } = JSON;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const bridge = handlers && handlers[veska.bridge];
  const post = bridge ? bridge.postMessage.bind(bridge) : null;

  // Names a content script's document to Veska, which finds the document's tab by it; a frame
  // of the top document's origin goes by the top document's name (in this world only).
  const topToken = () => {
    try { return window.top !== window && typeof window.top.__veskaToken === 'string' ? window.top.__veskaToken : ''; } catch (e) { return ''; }
  };
  const token = !content ? '' : topToken() || Array.from(crypto.getRandomValues(new Uint8Array(16)),
    (byte) => byte.toString(16).padStart(2, '0')).join('');

  // One request over the bridge; its answer is {value} or {error}.
  function ask(request) {
    if (!post) return Promise.reject(new Error('Extension bridge not available.'));
    if (content) {
      request.url = location.href;
      request.title = document.title;
      request.subframe = window.top !== window;
      request.token = token;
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
    const event = ({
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
  // Set only while a callback of a failed call runs.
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

  // Each part below adds its interface to this object. As in Chromium, scripts may change the
  // objects (wrappers replace members); what Veska itself calls stays in this closure.
  const chrome = { runtime };
