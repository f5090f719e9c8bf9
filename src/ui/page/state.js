// The user's records: settings, history and bookmarks, and the changes made to them here. The
// host stores them as sent and hands them back on "ready".
let opts = {
  theme: 'dusk', engine: 'DuckDuckGo', eco: true, remember: true, showTime: true,
  short: ['YouTube.com', 'GitHub.com', 'Wikipedia.org', 'Reddit.com', 'Spotify.com'].map(d => [d.slice(0, d.indexOf('.')), 'https://' + d]),
};
let log = [];
let marks = [];

// A value from a stored record as text: strings as they are, numbers and booleans spelled out,
// nothing as ''. An object or list gives undefined, since turning it into text can throw (its
// "toString" may be any stored value), and the caller skips the record.
function asText(v) {
  return v === undefined || v === null ? '' : typeof v === 'object' ? undefined : String(v);
}

// The quick links that can be shown: pairs of name and address as text.
function quickLinks() {
  const pairs = [];
  if (Array.isArray(opts.short))
    for (const pair of opts.short) {
      const name = asText(pair?.[0]), url = asText(pair?.[1]);
      if (name !== undefined && url !== undefined) pairs.push({ pair, name, url });
    }
  return pairs;
}

function apply(save = true) {
  try {
    document.body.dataset.theme = asText(opts.theme) ?? '';
    dom.ecoIcon.className = opts.eco ? '' : 'off';
    dom.stamp.hidden = !opts.showTime;
    dom.query.placeholder = 'Mit ' + (asText(opts.engine) ?? 'DuckDuckGo') + ' suchen oder Adresse eingeben';
    post('eco ' + (opts.eco ? 1 : 0));
    shortcuts();
  } finally {
    // A setting that cannot take effect never keeps the others from being saved.
    if (save) post('prefs 0 ' + JSON.stringify(opts));
  }
}

function visit(t, inPlace = false) {
  if (!opts.remember || !t.url || t.url === t.last) return;
  let url;
  try {
    const u = new URL(t.url);
    u.username = '';
    u.password = '';
    u.hash = '';
    url = u.href;
  } catch {
    return;
  }
  t.last = t.url;
  if (inPlace && t.entry && log.includes(t.entry)) {
    t.entry.url = url;
    t.entry.time = Date.now();
    t.entry.title = t.title || '';
    saveHistory();
    return;
  }
  t.entry = { url, time: Date.now(), title: t.title || '' };
  log.unshift(t.entry);
  if (log.length > 500) log.length = 500;
  saveHistory();
}

function saveHistory() {
  post('history 0 ' + JSON.stringify(log));
}

function clearLog() {
  if (dom.wipe.textContent !== 'Wirklich löschen?') {
    dom.wipe.textContent = 'Wirklich löschen?';
    return;
  }
  log = [];
  // The closed tabs' histories the host keeps go with the history.
  if (closedTabs.some(c => c.kept)) post('forget');
  closedTabs.length = 0;
  saveHistory();
  render();
  dom.wipe.textContent = 'Verlauf löschen';
}

function bookmark() {
  if (!cur.url) return panelOpen('Lesezeichen');
  const i = marks.findIndex(m => m && m.url === cur.url);
  if (i >= 0) marks.splice(i, 1);
  else marks.unshift({ title: cur.title || '', url: cur.url });
  saveMarks();
  if (!dom.panel.hidden && dom.heading.textContent === 'Lesezeichen') render();
}

function saveMarks() {
  post('save 0 ' + JSON.stringify(marks));
  shortcuts();
  draw();
}
