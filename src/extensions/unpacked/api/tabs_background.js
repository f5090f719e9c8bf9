  // tabs, scripting and webNavigation: Veska's tabs, which the host keeps. Each call goes over
  // the bridge with its arguments as JSON (a function to run in a tab as its source).
  const asJSON = (value) => (value === undefined ? null : parse(stringify(value)));
  const tabCall = (call, shape) => callable((...args) => ask({
    kind: 'tab', call, argument: asJSON(shape ? shape(...args) : args),
  }));
  const eventTable = {};
  function events(prefix, names) {
    const object = {};
    for (const name of names) {
      const [event, dispatch] = makeEvent();
      object[name] = event;
      eventTable[prefix + '.' + name] = dispatch;
    }
    return object;
  }
  const tabs = Object.assign({
    TAB_ID_NONE: -1,
    query: tabCall('tabs.query', (info) => [info || {}]),
    get: tabCall('tabs.get'),
    // A background is in no tab.
    getCurrent: callable(() => undefined),
    create: tabCall('tabs.create', (properties) => [properties || {}]),
    update: tabCall('tabs.update', (...args) => (typeof args[0] === 'object' && args[0] !== null ? [null, args[0]] : [args[0], args[1] || {}])),
    remove: tabCall('tabs.remove', (ids) => [Array.isArray(ids) ? ids : [ids]]),
    reload: tabCall('tabs.reload', (...args) => [typeof args[0] === 'number' ? args[0] : null]),
    sendMessage: tabCall('tabs.sendMessage', (id, message, options) => [id, message === undefined ? null : message, options || {}]),
    // A port to the tab's content scripts; it ends with lastError where none listens.
    connect(tabId, info) {
      const name = info && info.name !== undefined ? String(info.name) : '';
      let id = null;
      const waiting = [];
      const send = (request) => {
        if (id === null) { waiting.push(request); return; }
        request.port = id;
        if (request.kind === 'disconnect') ports.delete(id);
        ask(request).catch(report);
      };
      const control = makePort(name, null, send);
      ask({ kind: 'tab', call: 'tabs.connect', argument: asJSON([tabId, { name }]) }).then((number) => {
        id = number;
        ports.set(id, control);
        for (const request of waiting.splice(0)) send(request);
      }, (error) => control.close(error.message));
      return control.port;
    },
    executeScript: tabCall('tabs.executeScript'),
    insertCSS: tabCall('tabs.insertCSS'),
  }, events('tabs', ['onCreated', 'onUpdated', 'onActivated', 'onRemoved']),
  // What never happens in Veska's one window without prerendering: a tab replaced by another,
  // or moved to or from another window. Listeners may be added; they are never called.
  events('never', ['onReplaced', 'onAttached', 'onDetached']));
  chrome.tabs = tabs;
  if (permissions.includes('webNavigation')) {
    chrome.webNavigation = Object.assign({
      getFrame: tabCall('webNavigation.getFrame', (details) => [details || {}]),
      getAllFrames: tabCall('webNavigation.getAllFrames', (details) => [details || {}]),
    }, events('webNavigation',
      ['onBeforeNavigate', 'onCommitted', 'onDOMContentLoaded', 'onCompleted', 'onErrorOccurred']));
  }
  if (permissions.includes('scripting') && veska.manifest.manifest_version >= 3) {
    const withSource = (details) => {
      const copy = Object.assign({}, details);
      if (typeof copy.func === 'function') copy.func = String(copy.func);
      return [copy];
    };
    chrome.scripting = ({
      executeScript: tabCall('scripting.executeScript', withSource),
      insertCSS: tabCall('scripting.insertCSS', withSource),
      removeCSS: tabCall('scripting.removeCSS', withSource),
      registerContentScripts: tabCall('scripting.registerContentScripts', (list) => [list]),
      unregisterContentScripts: tabCall('scripting.unregisterContentScripts', (filter) => [filter || {}]),
      getRegisteredContentScripts: tabCall('scripting.getRegisteredContentScripts', (filter) => [filter || {}]),
    });
  }
  // Veska tells the background of its tabs here: {name, args}.
  Object.defineProperty(window, '__veskaTabEvent', {
    value(text) {
      const { name, args } = parse(text);
      const dispatch = eventTable[name];
      if (!dispatch) return null;
      if (name.startsWith('webNavigation.')) args[0].timeStamp = Date.now();
      dispatch(...args);
      return null;
    },
    configurable: false, writable: false,
  });
