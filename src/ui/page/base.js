// Every data-i element becomes its stroked 24-unit outline, drawn 17 px; nothing else may run before this.
document.querySelectorAll('[data-i]').forEach(e => {
  const ns = 'http://www.w3.org/2000/svg', svg = document.createElementNS(ns, 'svg'), path = document.createElementNS(ns, 'path');
  for (const [k, v] of [['viewBox', '0 0 24 24'], ['width', '17'], ['height', '17'], ['fill', 'none'], ['stroke', 'currentColor'],
    ['stroke-width', '1.75'], ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']]) svg.setAttribute(k, v);
  path.setAttribute('d', e.dataset.i);
  svg.append(path);
  e.replaceChildren(svg);
});

const discordLogin = 'https://discord.com/login';
const website = 'https://veska.app/';
const engines = {
  DuckDuckGo: 'https://duckduckgo.com/?q=',
  Google: 'https://www.google.com/search?q=',
  Bing: 'https://www.bing.com/search?q=',
  Brave: 'https://search.brave.com/search?q=',
};
const glyphs = { YouTube: ['▶', '#ff3158'], Spotify: ['◉', '#28df75'], Reddit: ['●', '#ff6942'] };

// The user's records. The host stores them as sent and hands them back on "ready".
let opts = {
  theme: 'dusk', engine: 'DuckDuckGo', eco: true, remember: true, showTime: true,
  short: ['YouTube.com', 'GitHub.com', 'Wikipedia.org', 'Reddit.com', 'Spotify.com'].map(d => [d.slice(0, d.indexOf('.')), 'https://' + d]),
};
let log = [];
let marks = [];

// Tabs: ids are never reused while the page lives.
const list = [];
let cur = null;
let seq = 0;
const closedTabs = [];

// Ad blocker and extensions, as the host last reported them.
let hits = 0, enabled = true, failed = false;
let extensionsList = [], note = '';

function post(s) {
  if (window.ipc) window.ipc.postMessage(String(s));
}

function parse(text) {
  try { return JSON.parse(text); } catch { return undefined; }
}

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

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function btn(label, fn, cls) {
  const b = el('button', cls, label);
  b.onclick = fn;
  return b;
}

function row(...kids) {
  const r = el('div', 'row');
  r.append(...kids);
  return r;
}
