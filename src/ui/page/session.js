// Sessions: what "Beim Start" opens (the start page, as always, or the tabs of the last
// session), tabs that come back where they were with their history, and addresses that other
// programs hand to the browser.
// opts.start is "session" for the last session; only then does opts.session hold the open
// tabs' addresses ({ tabs, current }), kept up to date with every change of the strip.

let sessionKept = '';  // the session as it was posted last
let reopening = false;  // while the last session's tabs are being opened

function keepSession() {
  if (reopening || opts.start !== 'session') return;
  const open = list.filter(t => /^https?:/.test(t.url || ''));
  const session = { tabs: open.map(t => t.url), current: Math.max(open.indexOf(cur), 0) };
  const text = JSON.stringify(session);
  if (text === sessionKept) return;
  sessionKept = text;
  opts.session = session;
  post('prefs 0 ' + JSON.stringify(opts));
}

// At the host's `prefs` answer: the stored session's tabs, the first one in the empty tab
// the page starts with.
function reopenSession() {
  const s = opts.session;
  if (opts.start !== 'session' || !s || typeof s !== 'object' || !Array.isArray(s.tabs)) return;
  const tabs = s.tabs.map(asText).filter(u => u !== undefined && /^https?:\/\//i.test(u));
  if (!tabs.length) return;
  reopening = true;
  try {
    const made = [];
    for (const u of tabs) {
      if (!made.length && !cur.url && list.length === 1) go(u);
      else add(u);
      made.push(cur);
    }
    const at = Number.isInteger(s.current) ? s.current : 0;
    if (made[at] && made[at] !== cur) pick(made[at]);
  } finally {
    reopening = false;
  }
  keepSession();
}

// The choice in the panel "Einstellungen", below its prescribed rows.
const startRows = el('div');
dom.panel.append(startRows);

function startChoice(view) {
  startRows.replaceChildren();
  if (view !== 'Einstellungen') return;
  startRows.append(el('h3', '', 'Beim Start'), choice([['home', 'Startseite'], ['session', 'Letzte Sitzung']],
    opts.start === 'session' ? 'session' : 'home', v => {
      opts.start = v;
      sessionKept = '';
      // The open tabs are kept only while they are to come back.
      if (v !== 'session') delete opts.session;
      apply();
      keepSession();
    }));
}

// A closed tab with its history kept by the host comes back with it (["kept", id]).
function tabKept(id) {
  const c = closedTabs.find(c => c.id === id);
  if (c) c.kept = true;
}

// A tab reopened where it was; with its history when the host kept it.
function reopenTab(c) {
  const t = { id: ++seq, url: '' };
  list.splice(Math.min(Math.max(c.at, 0), list.length), 0, t);
  pick(t);
  if (!c.kept) return go(c.url);
  dismiss();
  t.title = '';
  t.url = c.url;
  dom.bar.value = c.url;
  dom.bar.blur();
  dom.query.blur();
  draw();
  post('reopen ' + t.id + ' ' + c.id + ' ' + c.url);
}

// An address another program handed over: into the empty tab the page shows, else a new tab.
function openHanded(address) {
  const a = asText(address);
  if (!a || !/^https?:\/\//i.test(a)) return;
  if (!cur.url && list.length === 1 && !dom.bar.value) go(a);
  else add(a);
}
