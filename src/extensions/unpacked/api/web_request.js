  // webRequest, in backgrounds with the permission: listeners are registered with Veska, which
  // calls each one with the requests it sees through __veskaWebRequest. Blocking listeners:
  // Manifest V2 with "webRequestBlocking", as in Firefox; never in Manifest V3, as in Chromium
  // for extensions not installed by policy.
  const webRequestPermissions = (veska.manifest && Array.isArray(veska.manifest.permissions)) ? veska.manifest.permissions : [];
  if (webRequestPermissions.includes('webRequest')) {
    const v3 = veska.manifest.manifest_version >= 3;
    const mayBlock = !v3 && webRequestPermissions.includes('webRequestBlocking');
    const calledListeners = new Map();  // the number Veska knows a listener by
    let lastListener = 0;
    const webRequest = {};
    for (const name of ['onBeforeRequest', 'onBeforeSendHeaders', 'onSendHeaders', 'onHeadersReceived',
                        'onResponseStarted', 'onCompleted', 'onErrorOccurred', 'onBeforeRedirect']) {
      const entries = [];
      const at = (listener) => entries.findIndex((entry) => entry.listener === listener);
      webRequest[name] = ({
        addListener(listener, filter, extraInfoSpec) {
          if (typeof listener !== 'function') throw new TypeError('The listener must be a function.');
          if (!filter || typeof filter !== 'object' || !Array.isArray(filter.urls) || !filter.urls.length)
            throw new TypeError('The filter must be an object with a list of urls.');
          const spec = Array.isArray(extraInfoSpec) ? extraInfoSpec.map(String) : [];
          if (spec.includes('blocking') && !mayBlock) {
            throw new Error(v3
              ? 'You do not have permission to use blocking webRequest listeners. Be sure to declare the webRequestBlocking permission in your manifest. Note that webRequestBlocking is only allowed for extensions that are installed using ExtensionInstallForcelist.'
              : "Using webRequest.addListener with the blocking option requires the 'webRequestBlocking' permission.");
          }
          if (at(listener) >= 0) return;
          const id = ++lastListener;
          entries.push({ listener, id });
          calledListeners.set(id, listener);
          ask({ kind: 'webRequest', operation: 'add',
                listener: { id, event: name, filter: parse(stringify(filter)), extraInfoSpec: spec } }).catch(report);
        },
        removeListener(listener) {
          const index = at(listener);
          if (index < 0) return;
          const [{ id }] = entries.splice(index, 1);
          calledListeners.delete(id);
          ask({ kind: 'webRequest', operation: 'remove', listener: { id } }).catch(report);
        },
        hasListener(listener) { return at(listener) >= 0; },
        hasListeners() { return entries.length > 0; },
      });
    }
    webRequest.handlerBehaviorChanged = callable(() => undefined);
    webRequest.MAX_HANDLER_BEHAVIOR_CHANGED_CALLS_PER_10_MINUTES = 20;
    // Chromium's enums, which extensions read to learn what a listener may ask for.
    const options = (...names) => Object.fromEntries(names.map((name) =>
      [name.replace(/[A-Z]/g, (letter) => '_' + letter).toUpperCase(), name]));
    Object.assign(webRequest, {
      OnBeforeRequestOptions: options('blocking', 'requestBody', 'extraHeaders'),
      OnBeforeSendHeadersOptions: options('requestHeaders', 'blocking', 'extraHeaders'),
      OnSendHeadersOptions: options('requestHeaders', 'extraHeaders'),
      OnHeadersReceivedOptions: options('blocking', 'responseHeaders', 'extraHeaders'),
      OnAuthRequiredOptions: options('responseHeaders', 'blocking', 'asyncBlocking', 'extraHeaders'),
      OnResponseStartedOptions: options('responseHeaders', 'extraHeaders'),
      OnBeforeRedirectOptions: options('responseHeaders', 'extraHeaders'),
      OnCompletedOptions: options('responseHeaders', 'extraHeaders'),
      OnErrorOccurredOptions: options('extraHeaders'),
      ResourceType: Object.fromEntries(['main_frame', 'sub_frame', 'stylesheet', 'script', 'image',
        'font', 'object', 'xmlhttprequest', 'ping', 'csp_report', 'media', 'websocket', 'webbundle',
        'other'].map((type) => [type.toUpperCase(), type])),
    });
    chrome.webRequest = webRequest;
    // One call of one listener; the answer is its BlockingResponse as JSON ("{}": no change). A
    // returned promise is waited for, as Firefox does.
    const callListener = (text) => {
      const { listener: id, details } = parse(text);
      const listener = calledListeners.get(id);
      if (!listener) return '{}';
      const shaped = (value) => stringify(value && typeof value === 'object' ? value : {});
      let result;
      try { result = listener(details); } catch (error) { report(error); return '{}'; }
      if (result && typeof result.then === 'function')
        return Promise.resolve(result).then(shaped, (error) => { report(error); return '{}'; });
      return shaped(result);
    };
    Object.defineProperty(window, '__veskaWebRequest', { value: callListener, configurable: false, writable: false });
  }
