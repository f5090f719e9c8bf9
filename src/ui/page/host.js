// Messages to and from the host: post() sends a line to it, receive() runs the host's calls.

function post(s) {
  if (window.ipc) window.ipc.postMessage(String(s));
}

function parse(text) {
  try { return JSON.parse(text); } catch { return undefined; }
}

function receive([op, id, s, inPlace]) {
  const tab = list.find(t => t.id === id);
  switch (op) {
    case 'prefs': {
      const o = parse(id);
      if (o && typeof o === 'object' && !Array.isArray(o))
        for (const k of Object.keys(o)) Object.defineProperty(opts, k, { value: o[k], writable: true, enumerable: true, configurable: true });
      apply(false);
      reopenSession();
      break;
    }
    case 'init': {
      enabled = !!id;
      const l = parse(s);
      if (Array.isArray(l)) log = l;
      protectUI();
      break;
    }
    case 'marks': {
      const l = parse(id);
      if (Array.isArray(l)) marks = l;
      shortcuts();
      draw();
      break;
    }
    case 'items': {
      const l = parse(id);
      if (Array.isArray(l)) extensionsList = l;
      if (!dom.panel.hidden && dom.heading.textContent === 'Erweiterungen') render();
      break;
    }
    case 'notice':
      note = String(id ?? '');
      if (!dom.panel.hidden && dom.heading.textContent === 'Erweiterungen') render();
      break;
    case 'action':
      actionState(id);
      break;
    case 'hit':
      if (tab) tab.hits = (tab.hits || 0) + 1;
      hits++;
      protectUI();
      break;
    case 'fail':
      failed = true;
      protectUI();
      break;
    case 'popup':
      add(String(id ?? ''));
      break;
    case 'key':
      // The answer to a new tab's `focus`: the bar has the focus already, and a letter typed
      // since must not be selected (the next one would replace it).
      if (id === 76 && focusAsked > 0) {
        focusAsked--;
        if (editing() && dom.bar.value !== '') break;
      }
      key(id);
      break;
    case 'open':
      openHanded(id);
      break;
    // An extension's tabs.update({active}) and tabs.remove.
    case 'pick':
      if (tab && tab !== cur) pick(tab);
      break;
    case 'shut':
      if (tab) closeTab(tab);
      break;
    // An extension's tabs.create({active: false}): a tab behind the shown one.
    case 'behind': {
      const a = asText(id);
      if (!a || !/^https?:\/\//i.test(a)) break;
      const t = { id: ++seq, url: a, title: '' };
      list.push(t);
      draw();
      post('behind ' + t.id + ' ' + a);
      break;
    }
    case 'kept':
      tabKept(id);
      break;
    case 'dl':
      downloadMark(id, s);
      break;
    case 'error':
      if (tab) dom.hint.textContent = 'Seite konnte nicht geöffnet werden.';
      break;
    case 'url':
      if (!tab) break;
      if (typeof s === 'string' && /^https?:/.test(s)) {
        tab.url = s;
        if (tab === cur && !editing()) dom.bar.value = s;
        // An address the page reached by itself (no user gesture) updates the tab's record.
        visit(tab, inPlace === true);
      }
      draw();
      break;
    case 'load':
      loadState(tab, s);
      break;
    case 'icon':
      iconState(tab, s);
      break;
    case 'title':
      if (!tab) break;
      tab.title = String(s ?? '');
      if (opts.remember && tab.entry && tab.entry.title !== tab.title && log.includes(tab.entry)) {
        tab.entry.title = tab.title;
        saveHistory();
      }
      draw();
      break;
  }
}
