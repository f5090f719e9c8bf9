// What the keyboard reaches: the start page only while it is seen, and the tabs of the strip.

// A tab with an address lies over the start page, so its fields and buttons leave the focus
// order: Tab from the toolbar must never land where the user cannot see it (typed words and
// Enter there would run a search, Enter alone open a quick link). They still work for the mouse
// and when focused on purpose.
const startArea = document.querySelector('main');

function coverStart() {
  const covered = !!(cur && cur.url);
  for (const e of startArea.querySelectorAll('input, button')) {
    if (covered) e.tabIndex = -1;
    else e.removeAttribute('tabindex');
  }
}

// A focused tab of the strip: Enter picks it, Delete closes it. The strip is rebuilt on every
// change, so the tab that takes a closed one's place gets the focus.
dom.tabs.addEventListener('keydown', e => {
  const entry = e.target.closest && e.target.closest('.tab');
  if (!entry || !entry.tab || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
  if (e.key === 'Enter') {
    e.preventDefault();
    pick(entry.tab);
  } else if (e.key === 'Delete') {
    e.preventDefault();
    const at = list.indexOf(entry.tab);
    closeTab(entry.tab);
    if (document.activeElement === document.body || !document.activeElement) {
      const next = dom.tabs.children[Math.min(at, dom.tabs.children.length - 1)];
      if (next) next.focus();
    }
  }
});
