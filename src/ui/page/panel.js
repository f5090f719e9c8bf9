// The side panel and its views, and the ad blocker's marks in the toolbar and the panel.

// Ad blocker and extensions, as the host last reported them.
let hits = 0, enabled = true, failed = false;
let extensionsList = [], note = '';

function panelOpen(name) {
  dom.panel.hidden = false;
  dom.heading.textContent = name;
  dom.filter.value = '';
  dom.wipe.textContent = 'Verlauf löschen';
  post('panel 340');
  render();
  if (name === 'Erweiterungen') {
    note = '';
    post('ext');
  }
}

function dismiss() {
  if (dom.panel.hidden) return;
  dom.panel.hidden = true;
  post('panel 0');
}

function protectUI() {
  const n = (cur && cur.hits) || 0;
  dom.shield.title = failed ? 'Filterfehler' : enabled ? 'Werbeblocker · ' + n + ' blockiert' : 'Werbeblocker aus';
  dom.shield.className = failed || !enabled ? 'off' : '';
  const p = document.getElementById('tabcount');
  if (p) p.textContent = n + ' in diesem Tab · ' + hits + ' insgesamt blockiert';
}

function toggle() {
  enabled = !enabled;
  post('toggle ' + (enabled ? 1 : 0));
  protectUI();
  render();
  if (cur.url) post('reload');
}

function toggleRow(label, on, fn) {
  const b = btn('', fn, on ? 'switch on' : 'switch');
  b.append(el('span', 'cut', label), el('i'));
  return row(b);
}

function choice(pairs, value, fn) {
  const s = el('select');
  for (const [v, label] of pairs) {
    const o = el('option', '', label);
    o.value = v;
    s.append(o);
  }
  s.value = value;
  s.onchange = () => fn(s.value);
  return row(s);
}

const menu = [
  ['Neuer Tab\u3000 Strg + T', () => add()],
  ['Tab wiederherstellen\u3000 Strg + Umschalt + T', () => restore()],
  ['Verlauf', () => panelOpen('Verlauf')],
  ['Lesezeichen', () => panelOpen('Lesezeichen')],
  ['Downloads', () => post('downloads')],
  ['Erweiterungen', () => panelOpen('Erweiterungen')],
  ['Einstellungen', () => panelOpen('Einstellungen')],
  ['Schnellzugriffe', () => panelOpen('Schnellzugriffe')],
  ['Discord öffnen', () => add(discordLogin)],
  ['Veska 0.4.0\u3000 ·\u3000Website öffnen', () => add(website)],
];

// A menu entry with a shortcut shows it as a column at the right edge, a size smaller, so that
// the whole label fits; the text stays the one label.
function menuEntry(label, fn) {
  const keyed = /^(.*?)(\u3000 Strg .*)$/.exec(label);
  if (!keyed) return btn(label, fn);
  const b = btn('', fn);
  b.append(el('span', 'cut', keyed[1]), el('span', 'keys', keyed[2]));
  return b;
}

// One view per panel title; any other title is drawn like the bookmarks.
const views = {
  Veska(f) {
    for (const [label, fn] of menu) f.append(row(menuEntry(label, fn)));
  },

  Erweiterungen(f) {
    const count = el('p'), loadButton = btn('', () => post('install'), 'accent');
    loadButton.append(el('span', 'plus', '＋'), '\u3000Ordner laden');
    count.id = 'tabcount';
    f.append(toggleRow('Werbeblocker', enabled, toggle), count,
      el('p', '', failed ? 'Filter konnte nicht geladen werden.'
        : 'Filtert Werbeanfragen und blendet Werbeflächen aus. Auf YouTube versucht Veska, Videoanzeigen zu überspringen. Der Zähler erfasst nur blockierte Anfragen. Die Einstellung gilt für alle Tabs.'),
      el('h3', '', 'Erweiterungen'),
      row(loadButton),
      el('p', '', 'Nur vertrauenswürdige Ordner mit manifest.json laden. Erweiterungen können Zugriff auf Webseiten erhalten. Toolbar-Popups werden nicht unterstützt.'),
      el('h3', '', 'Installiert'));
    for (const entry of extensionsList) {
      const title = String(entry?.[0] ?? ''), key = String(entry?.[1] ?? ''), r = row(el('span', 'cut', title));
      if (!title.startsWith('Microsoft ')) {
        const b = btn('Entfernen', () => {
          if (b.textContent === 'Bestätigen') post('removeext 0 ' + key);
          else b.textContent = 'Bestätigen';
        });
        r.append(b);
      }
      f.append(r, ...actionRows(key));
      // What the extension needs that Veska cannot give, as the host words it.
      const missing = entry?.[2];
      if (typeof missing === 'string' && missing) f.append(el('p', '', missing));
    }
    if (!extensionsList.length) f.append(el('p', '', 'Keine Erweiterungen installiert.'));
    if (note) f.append(el('p', '', note));
  },

  Einstellungen(f) {
    for (const [label, k] of [['RAM für Hintergrundtabs reduzieren', 'eco'], ['Verlauf speichern', 'remember'], ['Uhr anzeigen', 'showTime']])
      f.append(toggleRow(label, !!opts[k], () => { opts[k] = !opts[k]; apply(); render(); }));
    f.append(el('h3', '', 'Suchmaschine'),
      choice(Object.keys(engines).map(n => [n, n]), asText(opts.engine) ?? '', v => { opts.engine = v; apply(); }),
      el('h3', '', 'Hintergrund'),
      choice([['dusk', 'Abend am Veska'], ['night', 'Nacht'], ['plain', 'Einfarbig']], asText(opts.theme) ?? '', v => { opts.theme = v; apply(); }),
      row(btn('Schnellzugriffe bearbeiten', () => panelOpen('Schnellzugriffe'))),
      row(btn('Verlauf verwalten', () => panelOpen('Verlauf'))),
      row(btn('Werbeblocker & Erweiterungen', () => panelOpen('Erweiterungen'))));
  },

  Schnellzugriffe(f) {
    const short = Array.isArray(opts.short) ? opts.short : (opts.short = []);
    for (const { pair, name: label, url } of quickLinks()) {
      const name = el('span', 'cut', label);
      name.title = url;
      f.append(row(name, btn('Entfernen', () => {
        const i = short.indexOf(pair);
        if (i >= 0) short.splice(i, 1);
        apply();
        render();
      })));
    }
    const name = el('input'), addr = el('input');
    name.placeholder = 'Name';
    addr.placeholder = 'Adresse';
    f.append(row(name), row(addr), row(btn('Hinzufügen', () => {
      const text = /^https?:\/\//i.test(addr.value) ? addr.value : 'https://' + addr.value;
      const u = web(text);
      if (!u) {
        addr.placeholder = 'Adresse prüfen';
        addr.focus();
        return;
      }
      short.unshift([name.value.trim() || u.hostname, u.href]);
      apply();
      render();
    }, 'accent')), el('p', '', 'Die ersten fünf Einträge erscheinen auf der Startseite.'));
  },
};

// History and bookmark rows come from one cloned template with a single click handler on `rows`,
// so that listing all 500 history records stays cheap: the open button holds label, address and
// time as lines of its text (label, then address and time).
const recordRow = (() => {
  const r = el('div', 'row rec'), open = el('button', 'cut'), gone = el('button', '', '×');
  open.append(document.createTextNode(''), document.createTextNode(''));
  gone.title = 'Entfernen';
  r.append(open, gone);
  return r;
})();

const two = n => (n < 10 ? '0' : '') + n;

// Local date and time as in 16.12.2025, 09:23:45.
function when(ms) {
  const d = new Date(ms);
  return two(d.getDate()) + '.' + two(d.getMonth() + 1) + '.' + d.getFullYear() + ', ' + two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
}

// A row's lines are split at line feeds, so a title's own line breaks show as spaces.
const oneLine = t => t.replace(/[\r\n]+/g, ' ');

function records(f, view) {
  const isLog = view === 'Verlauf', src = isLog ? log : marks, q = dom.filter.value.toLowerCase();
  let made = 0;
  for (const rec of src) {
    if (!rec || typeof rec !== 'object') continue;
    const url = asText(rec.url), title = asText(rec.title);
    if (url === undefined || title === undefined) continue;
    if (q && !(url + ' ' + title).toLowerCase().includes(q)) continue;
    const r = recordRow.cloneNode(true);
    const open = r.firstChild;
    open.firstChild.data = oneLine(title || url);
    open.lastChild.data = '\n' + oneLine(url) + (isLog && Number.isFinite(rec.time) ? '\n' + when(rec.time) : '');
    r.rec = rec;
    f.append(r);
    made++;
  }
  if (!made) f.append(el('p', '', 'Keine Einträge'));
}

// Clicks on history and bookmark rows: the row's first button opens its address, the "×" removes it.
dom.rows.addEventListener('click', e => {
  const b = e.target.closest && e.target.closest('button'), r = b && b.parentNode;
  if (!r || !r.rec) return;
  const rec = r.rec;
  if (b === r.firstChild) return add(asText(rec.url));
  const src = dom.heading.textContent === 'Verlauf' ? log : marks, i = src.indexOf(rec);
  if (i >= 0) src.splice(i, 1);
  if (src === log) saveHistory();
  else saveMarks();
  render();
});

function render() {
  const view = dom.heading.textContent, f = document.createDocumentFragment();
  dom.tools.hidden = view !== 'Verlauf' && view !== 'Lesezeichen';
  dom.wipe.hidden = view !== 'Verlauf';
  (Object.hasOwn(views, view) ? views[view] : records)(f, view);
  dom.rows.replaceChildren(f);
  startChoice(view);
  if (view === 'Erweiterungen') protectUI();
}
