// Keyboard shortcuts: the page's own keys, and the browser keys the host hands on as ["key", code].

function key(n) {
  switch (n) {
    case 74: post('downloads'); break;
    case 72: panelOpen('Verlauf'); break;
    case 1000: restore(); break;
    case 84: add(); break;
    case 87: closeTab(cur); break;
    case 76: dom.bar.focus(); dom.bar.select(); break;
    case 68: bookmark(); break;
    case 9: pick(list[(list.indexOf(cur) + 1) % list.length]); break;
  }
}

addEventListener('keydown', e => {
  const code = e.keyCode;
  if (e.key === 'F5' || (e.ctrlKey && code === 82)) {
    e.preventDefault();
    post('reload');
  } else if (e.altKey && !e.ctrlKey && (code === 37 || code === 39)) {
    // Alt+Left and Alt+Right step through the current tab's history, as they do in the tab.
    e.preventDefault();
    post(code === 37 ? 'back' : 'forward');
  } else if (e.key === 'Escape') {
    if (!dom.panel.hidden) dismiss();
    else {
      dom.bar.value = cur.url || '';
      dom.bar.blur();
    }
  } else if (e.ctrlKey && [74, 72, 84, 87, 76, 68, 9].includes(code)) {
    e.preventDefault();
    key(e.shiftKey && code === 84 ? 1000 : code);
  } else if (e.key === 'Enter' && !e.isComposing && (e.target === dom.bar || e.target === dom.query)) {
    go(e.target.value);
  }
});
