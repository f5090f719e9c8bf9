  // The toolbar action (chrome.action, V2 chrome.browserAction), context-menu items and the
  // options page: the background's and the extension pages' (popup, options), not a content
  // script's. What they set goes to Veska, which shows it; the clicks come back through
  // __veskaAction and __veskaMenu.
  const actionManifest = veska.manifest && (veska.manifest.action || veska.manifest.browser_action);
  const [onActionClicked, actionClicked] = makeEvent();
  // An ImageData (or a table of them by size) as a PNG address, drawn on a canvas of its size.
  function pngOf(data) {
    if (data && typeof data === 'object' && !(data instanceof ImageData)) {
      const sizes = Object.keys(data).map(Number).filter((n) => data[n] instanceof ImageData).sort((a, b) => a - b);
      data = data[sizes.find((n) => n >= 32) ?? sizes[sizes.length - 1]];
    }
    if (!(data instanceof ImageData)) throw new TypeError('imageData must be an ImageData.');
    const canvas = document.createElement('canvas');
    canvas.width = data.width;
    canvas.height = data.height;
    canvas.getContext('2d').putImageData(data, 0, 0);
    return canvas.toDataURL('image/png');
  }
  const actionCall = (operation, shape) => callable((details) => {
    let argument = details === undefined ? {} : details;
    if (shape) argument = shape(argument);
    return ask({ kind: 'action', operation, argument: parse(stringify(argument)) })
      .then((value) => (operation === 'getPopup' && value ? base + value : value));
  });
  if (actionManifest) {
    const action = ({
      setTitle: actionCall('setTitle'),
      getTitle: actionCall('getTitle'),
      setBadgeText: actionCall('setBadgeText'),
      getBadgeText: actionCall('getBadgeText'),
      setBadgeBackgroundColor: actionCall('setBadgeBackgroundColor'),
      getBadgeBackgroundColor: actionCall('getBadgeBackgroundColor'),
      setPopup: actionCall('setPopup'),
      getPopup: actionCall('getPopup'),
      enable: actionCall('enable', (tab) => ({ tabId: typeof tab === 'number' ? tab : null })),
      disable: actionCall('disable', (tab) => ({ tabId: typeof tab === 'number' ? tab : null })),
      isEnabled: actionCall('isEnabled', (tab) => ({ tabId: typeof tab === 'number' ? tab : null })),
      setIcon: actionCall('setIcon', (details) => {
        const out = { tabId: details.tabId };
        if (details.imageData !== undefined) out.imageData = pngOf(details.imageData);
        else out.path = details.path;
        return out;
      }),
      onClicked: onActionClicked,
    });
    if (veska.manifest.manifest_version === 2 || veska.manifest.browser_action) chrome.browserAction = action;
    else chrome.action = action;
  }
  Object.defineProperty(window, '__veskaAction', {
    value: (text) => { actionClicked(parse(text).tab); return null; },
    configurable: false, writable: false,
  });

  const [onMenuClicked, menuClicked] = makeEvent();
  const menuHandlers = new Map();  // a V2 item's own onclick, by id
  const menuCall = (operation) => callable((argument) =>
    ask({ kind: 'menus', operation, argument: argument === undefined ? null : parse(stringify(argument)) }));
  if (permissions.includes('contextMenus') || permissions.includes('menus')) {
    let lastMade = 0;
    const menus = ({
      ACTION_MENU_TOP_LEVEL_LIMIT: 6,
      // Chromium gives the id at once and tells the end through the callback.
      create(properties, callback) {
        const given = { ...(properties || {}) };
        const onclick = given.onclick;
        delete given.onclick;
        const id = given.id !== undefined ? given.id : (given.id = 'veska-' + (++lastMade));
        if (typeof onclick === 'function') menuHandlers.set(JSON.stringify(id), onclick);
        menuCall('create')(given, (...args) => {
          if (typeof callback === 'function') callback(...args);
          else if (runtime.lastError) report(runtime.lastError.message);
        });
        return id;
      },
      update: callable((id, properties) => {
        const given = { ...(properties || {}) };
        if (typeof given.onclick === 'function') menuHandlers.set(JSON.stringify(id), given.onclick);
        delete given.onclick;
        return ask({ kind: 'menus', operation: 'update', argument: parse(stringify({ id, properties: given })) });
      }),
      remove: callable((id) => {
        menuHandlers.delete(JSON.stringify(id));
        return ask({ kind: 'menus', operation: 'remove', argument: parse(stringify(id)) });
      }),
      removeAll: callable(() => {
        menuHandlers.clear();
        return ask({ kind: 'menus', operation: 'removeAll', argument: null });
      }),
      onClicked: onMenuClicked,
    });
    chrome.contextMenus = menus;
    if (permissions.includes('menus')) chrome.menus = menus;
  }
  Object.defineProperty(window, '__veskaMenu', {
    value: (text) => {
      const { info, tab } = parse(text);
      const own = menuHandlers.get(JSON.stringify(info.menuItemId));
      if (own) { try { own(info, tab); } catch (error) { report(error); } }
      menuClicked(info, tab);
      return null;
    },
    configurable: false, writable: false,
  });

  runtime.openOptionsPage = callable(() => ask({ kind: 'options' }));
