  const [onInstalled, installed] = makeEvent();
  const [onStartup, started] = makeEvent();
  runtime.onInstalled = onInstalled;
  runtime.onStartup = onStartup;
  Object.defineProperty(window, 'chrome', { value: chrome, configurable: true, writable: true });
  Object.defineProperty(window, 'browser', { value: chrome, configurable: true, writable: true });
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
    self.clients = ({ claim: () => Promise.resolve(), matchAll: () => Promise.resolve([]) });
  }

  // The launch events come once every script of the page has run, as after a worker's first
  // evaluation.
  addEventListener('load', () => {
    if (veska.context === 'page') return;  // an extension page, not its background
    if (veska.launch === 'restart') return;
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
