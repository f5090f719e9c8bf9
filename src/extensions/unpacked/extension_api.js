(function (veska) {
  'use strict';
  // Only in the extension's own documents; the view never leaves its origin, this is a second lock.
  if (location.protocol !== 'chrome-extension:' || location.host !== veska.id) return;

  const base = 'chrome-extension://' + veska.id + '/';
  const report = (error) => { try { console.error(error); } catch (e) { /* nothing to tell */ } };

  // An extension event: listeners are called in the order they were added, each once per event;
  // one that throws does not keep the others from hearing it. The dispatch stays here.
  function makeEvent() {
    const listeners = [];
    const event = Object.freeze({
      addListener(listener) {
        if (typeof listener === 'function' && !listeners.includes(listener)) listeners.push(listener);
      },
      removeListener(listener) {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      },
      hasListener(listener) { return listeners.includes(listener); },
      hasListeners() { return listeners.length > 0; },
    });
    const dispatch = (...args) => {
      for (const listener of listeners.slice()) {
        try { listener(...args); } catch (error) { report(error); }
      }
    };
    return [event, dispatch];
  }

  const [onInstalled, installed] = makeEvent();
  const [onStartup, started] = makeEvent();

  const runtime = {
    id: veska.id,
    getURL(path) {
      const text = String(path);
      return base + (text.startsWith('/') ? text.slice(1) : text);
    },
    getManifest() { return JSON.parse(JSON.stringify(veska.manifest)); },
    lastError: undefined,
    onInstalled,
    onStartup,
  };
  const chrome = { runtime: Object.freeze(runtime), extension: Object.freeze({ getURL: runtime.getURL }) };
  Object.defineProperty(window, 'chrome', { value: chrome, configurable: false, writable: false });
  Object.defineProperty(window, 'browser', { value: chrome, configurable: false, writable: false });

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
