  // windows: Veska has one window, the one every tab is in (the tabs' windowId). It is never
  // created or removed while an extension runs, and its focus is not followed: those events
  // never fire. commands: the manifest's commands with no shortcut, since Veska binds none for
  // extensions (the view says so); onCommand never fires.
  {
    const WINDOW_ID = 1;
    const describe = (info) => {
      const shown = { id: WINDOW_ID, focused: true, incognito: false, alwaysOnTop: false, type: 'normal', state: 'normal' };
      if (!info || !info.populate) return Promise.resolve(shown);
      return chrome.tabs.query({}).then((tabs) => Object.assign(shown, { tabs }));
    };
    const ours = (id) => id === WINDOW_ID || id === -2;
    const noWindow = (id) => Promise.reject(new Error('No window with id: ' + id + '.'));
    chrome.windows = Object.assign({
      WINDOW_ID_NONE: -1,
      WINDOW_ID_CURRENT: -2,
      get: callable((id, info) => (ours(id) ? describe(info) : noWindow(id))),
      getCurrent: callable((info) => describe(info)),
      getLastFocused: callable((info) => describe(info)),
      getAll: callable((info) => describe(info).then((shown) => [shown])),
      create: callable(() => Promise.reject(new Error('Veska opens no second window; use tabs.create.'))),
      update: callable((id, info) => {
        if (!ours(id)) return noWindow(id);
        const asked = Object.keys(info || {}).filter((key) => !(key === 'focused' && info.focused) && key !== 'drawAttention');
        return asked.length ? Promise.reject(new Error('Veska does not change its window: ' + asked.join(', ') + '.')) : describe();
      }),
      remove: callable(() => Promise.reject(new Error('Veska does not close its window for an extension.'))),
    }, events('windows', ['onCreated', 'onRemoved', 'onFocusChanged', 'onBoundsChanged']));
    const commands = (veska.manifest && veska.manifest.commands) || {};
    chrome.commands = Object.assign({
      getAll: callable(() => Object.keys(commands).map((name) => ({
        name, description: String((commands[name] && commands[name].description) || ''), shortcut: '',
      }))),
    }, events('commands', ['onCommand']));
  }
