// Tabs and the navigation input: the tab strip, the address bar and the search field, and what
// typed text becomes.

const discordLogin = 'https://discord.com/login';
const website = 'https://veska.app/';
const engines = {
  DuckDuckGo: 'https://duckduckgo.com/?q=',
  Google: 'https://www.google.com/search?q=',
  Bing: 'https://www.bing.com/search?q=',
  Brave: 'https://search.brave.com/search?q=',
};

// Tabs: ids are never reused while the page lives.
const list = [];
let cur = null;
let seq = 0;
const closedTabs = [];

function add(url) {
  const t = { id: ++seq, url: '' };
  list.push(t);
  pick(t);
  if (url) go(url);
}

// The host's answers still due to the page's own `focus` requests.
let focusAsked = 0;

function pick(t) {
  dismiss();
  closeOffers();
  cur = t;
  dom.bar.value = t.url || '';
  dom.query.value = '';
  draw();
  post('show ' + t.id);
  if (!t.url) {
    // What is typed at once goes into the bar; the host's answer (key 76) then keeps it.
    dom.bar.focus();
    dom.bar.select();
    focusAsked++;
    post('focus');
  }
}

function closeTab(t) {
  const i = list.indexOf(t);
  if (i < 0) return;
  if (t.url) {
    closedTabs.push(t.url);
    if (closedTabs.length > 20) closedTabs.shift();
  }
  list.splice(i, 1);
  post('close ' + t.id);
  if (!list.length) add();
  else if (t === cur) pick(list[Math.min(i, list.length - 1)]);
  else draw();
}

function restore() {
  if (closedTabs.length) add(closedTabs.pop());
  else panelOpen('Verlauf');
}

// The URL parser's result, or null where the WHATWG parser refuses the text. Chromium's parser
// escapes characters that WHATWG forbids in a host (a space becomes %20); a parsed WHATWG host
// never holds a percent sign, so such a host is refused here as well.
function web(text) {
  try {
    const u = new URL(text);
    return u.hostname.includes('%') ? null : u;
  } catch {
    return null;
  }
}

// Typed text becomes an http(s) address when it looks like one, otherwise a search.
function address(s) {
  let a = null;
  if (/^https?:\/\//i.test(s)) a = s;
  else if (!/\s/.test(s) && (s.includes('.') || s.startsWith('localhost') || s.startsWith('[')))
    a = (/^(localhost|127\.0\.0\.1)([:/]|$)/.test(s) ? 'http://' : 'https://') + s;
  const u = a === null ? null : web(a);
  if (u && (u.protocol === 'http:' || u.protocol === 'https:')) return u.href;
  return search(s);
}

// The search engine in use: the setting's, or DuckDuckGo for a name it does not know.
function engineName() {
  const engine = asText(opts.engine) ?? '';
  return Object.hasOwn(engines, engine) ? engine : 'DuckDuckGo';
}

function search(s) {
  const typed = s.toWellFormed ? s.toWellFormed() : s;
  return engines[engineName()] + encodeURIComponent(typed);
}

function go(s) {
  s = String(s ?? '').trim();
  if (!s) return;
  const a = address(s);
  dismiss();
  cur.title = '';
  cur.url = a;
  dom.bar.value = a;
  dom.bar.blur();
  dom.query.blur();
  draw();
  post('go ' + cur.id + ' ' + a);
}

function draw() {
  const f = document.createDocumentFragment();
  const focused = document.activeElement && document.activeElement.parentNode === dom.tabs ? document.activeElement.tab : null;
  let on = null, refocus = null;
  for (const t of list) {
    const label = t.title || t.url || 'Neuer Tab', e = el('div', t === cur ? 'tab on' : 'tab'), x = el('button', '', '×');
    e.title = label;
    // A tab is reached with Tab and used with Enter and Delete (reach.js); its "×" is the mouse's.
    e.tab = t;
    e.tabIndex = 0;
    x.tabIndex = -1;
    if (t === focused) refocus = e;
    e.append(el('span', '', label), x);
    tabMark(t, e);
    e.onclick = () => pick(t);
    x.onclick = ev => { ev.stopPropagation(); closeTab(t); };
    f.append(e);
    if (t === cur) on = e;
  }
  dom.tabs.replaceChildren(f);
  if (refocus) refocus.focus({ preventScroll: true });
  coverStart();
  dom.star.className = cur && cur.url && marks.some(m => m && m.url === cur.url) ? 'saved' : '';
  protectUI();
  showLoad();
  if (on) on.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

// A click into the address bar selects its whole text; the click's own mouseup would otherwise collapse it.
// Only a click: the bar also gets a focus event when the window or the chrome's view gets the
// focus back, and selecting then would let the next typed letter replace what was typed before.
let barClicked = false;
dom.bar.addEventListener('mousedown', () => { barClicked = document.activeElement !== dom.bar; });
dom.bar.addEventListener('focus', () => { if (barClicked) dom.bar.select(); });
dom.bar.addEventListener('mouseup', e => {
  if (barClicked) e.preventDefault();
  barClicked = false;
});

// The address bar has the keyboard focus only while the page itself has it: after a click into a
// tab's view the bar stays the page's active element, but the user is no longer typing there.
function editing() {
  return document.activeElement === dom.bar && document.hasFocus();
}
