// Address suggestions: while the user types into the address bar, a list below the toolbar offers
// the search for the typed words, then the open tabs, bookmarks and history records that hold
// every typed word in their address or title. Titles and addresses come from sites and stored
// records: they go in as text, the typed words marked with <mark> elements.

const offerList = document.getElementById('offers');
const maxOffers = 8; // the search and seven matches
let offers = []; // the rows shown: { kind, title, url, open }
let chosen = -1; // the row chosen with the arrow keys; -1: none, Enter opens the typed text
let offersHeight = 0; // how far the list reaches below the bar, as the host was last told

const offerIcons = {
  search: 'M17 10a7 7 0 1 1-14 0 7 7 0 1 1 14 0m-2 5 6 6',
  tab: 'M3 8h18v12H3zm0 0 2-4h6l2 4',
  mark: 'M5 3h14v18l-7-5-7 5z',
  log: 'M12 7v5l3 2m6-2a9 9 0 1 1-18 0 9 9 0 1 1 18 0',
};

// The matches for the typed words, open tabs first, then bookmarks, then the history, each
// address once. A record matches when every word is part of its address or title (any case).
function matches(words) {
  const found = [], seen = new Set();
  const offer = (kind, title, url, open) => {
    if (seen.has(url)) return;
    const text = (url + ' ' + title).toLowerCase();
    if (!words.every(w => text.includes(w))) return;
    seen.add(url);
    found.push({ kind, title, url, open });
  };
  const full = () => found.length >= maxOffers - 1;
  for (const t of list) {
    if (full()) return found;
    if (t !== cur && t.url) offer('tab', t.title || '', t.url, () => pick(t));
  }
  for (const src of [marks, log]) {
    for (const rec of src) {
      if (full()) return found;
      if (!rec || typeof rec !== 'object') continue;
      const url = asText(rec.url), title = asText(rec.title);
      if (url && title !== undefined) offer(src === marks ? 'mark' : 'log', title, url, () => go(url));
    }
  }
  return found;
}

// The text with each piece that matches `pattern` in a <mark>, as text nodes and elements.
function marked(text, pattern) {
  const f = document.createDocumentFragment();
  let at = 0;
  if (pattern) {
    for (const m of text.matchAll(pattern)) {
      if (!m[0]) continue;
      if (m.index > at) f.append(text.slice(at, m.index));
      f.append(el('mark', '', m[0]));
      at = m.index + m[0].length;
    }
  }
  if (at < text.length) f.append(text.slice(at));
  return f;
}

function offerIcon(d) {
  const ns = 'http://www.w3.org/2000/svg', svg = document.createElementNS(ns, 'svg'), path = document.createElementNS(ns, 'path');
  for (const [k, v] of [['viewBox', '0 0 24 24'], ['width', '15'], ['height', '15'], ['fill', 'none'], ['stroke', 'currentColor'],
    ['stroke-width', '1.75'], ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']]) svg.setAttribute(k, v);
  path.setAttribute('d', d);
  svg.append(path);
  return svg;
}

function offerRow(o, pattern) {
  const r = el('div', 'offer');
  r.setAttribute('role', 'option');
  const title = el('span', 'title'), url = el('span', 'url');
  if (o.kind === 'search') {
    title.textContent = o.title;
    url.textContent = 'Mit ' + engineName() + ' suchen';
  } else {
    // A record without a title shows its address once, in the title's place.
    title.append(marked(oneLine(o.title || o.url), pattern));
    if (o.title) url.append(marked(oneLine(o.url), pattern));
  }
  r.append(offerIcon(offerIcons[o.kind]), title, url);
  if (o.kind === 'tab') r.append(el('span', 'kind', 'Zum Tab wechseln'));
  return r;
}

// Builds the list for the bar's text, or closes it when nothing matches: the search alone
// is what Enter does anyway.
function showOffers() {
  const typed = dom.bar.value.trim();
  const words = typed.toLowerCase().split(/\s+/).filter(Boolean);
  const found = words.length ? matches(words) : [];
  if (!found.length) return closeOffers();
  offers = [{ kind: 'search', title: typed, url: search(typed), open: () => go(search(typed)) }, ...found];
  chosen = -1;
  const pattern = new RegExp([...words].sort((a, b) => b.length - a.length).map(w => w.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|'), 'gi');
  const f = document.createDocumentFragment();
  for (const o of offers) f.append(offerRow(o, pattern));
  offerList.replaceChildren(f);
  // The rows line up with the address box.
  const box = dom.bar.parentNode.getBoundingClientRect();
  offerList.style.paddingLeft = Math.round(box.left) + 'px';
  offerList.style.paddingRight = Math.round(innerWidth - box.right) + 'px';
  offerList.hidden = false;
  tellOffersHeight(Math.ceil(offerList.getBoundingClientRect().bottom) - 72);
}

function closeOffers() {
  if (offerList.hidden) return;
  offerList.hidden = true;
  offerList.replaceChildren();
  offers = [];
  chosen = -1;
  tellOffersHeight(0);
}

// The host moves the shown tab down below the list, which it would otherwise cover.
function tellOffersHeight(h) {
  h = Math.max(0, h);
  if (h === offersHeight) return;
  offersHeight = h;
  post('suggest ' + h);
}

function choose(i) {
  chosen = i;
  [...offerList.children].forEach((r, k) => r.setAttribute('aria-selected', k === i ? 'true' : 'false'));
}

function openOffer(o) {
  closeOffers();
  o.open();
}

dom.bar.addEventListener('input', showOffers);
dom.bar.addEventListener('blur', closeOffers);
addEventListener('blur', closeOffers);

// Runs before the page's key handler: Enter on a chosen row opens that row instead of the typed
// text; Escape closes the list and goes on to the page's handler.
dom.bar.addEventListener('keydown', e => {
  if (offerList.hidden || e.isComposing || e.ctrlKey || e.altKey || e.metaKey) return;
  const n = offers.length;
  if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    const step = e.key === 'ArrowDown' ? 1 : -1;
    // -1 (the typed text) lies between the last row and the first.
    choose((chosen + 1 + step + n + 1) % (n + 1) - 1);
  } else if (e.key === 'Enter' && chosen >= 0) {
    e.preventDefault();
    e.stopPropagation();
    openOffer(offers[chosen]);
  } else if (e.key === 'Escape') {
    closeOffers();
  }
});

// A press on a row keeps the focus in the bar (a blur would close the list before the click).
offerList.addEventListener('mousedown', e => e.preventDefault());
offerList.addEventListener('click', e => {
  const r = e.target.closest && e.target.closest('.offer');
  const i = r ? [...offerList.children].indexOf(r) : -1;
  if (i >= 0) openOffer(offers[i]);
});
