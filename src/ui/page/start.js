// The start page: the clock and the quick links.

const glyphs = { YouTube: ['▶', '#ff3158'], Spotify: ['◉', '#28df75'], Reddit: ['●', '#ff6942'] };

const clockTime = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' });
const clockDate = new Intl.DateTimeFormat('de-DE', { weekday: 'long', day: 'numeric', month: 'long' });

function clock() {
  const now = new Date(), t = el('time', '', clockTime.format(now));
  dom.stamp.replaceChildren(t, clockDate.format(now));
}

function shortcuts() {
  const f = document.createDocumentFragment();
  for (const { name, url } of quickLinks().slice(0, 5)) {
    const cp = name.codePointAt(0);
    const [glyph, colour] = Object.hasOwn(glyphs, name) ? glyphs[name] : [cp === undefined ? '' : String.fromCodePoint(cp), '#fff'];
    const tile = el('b', '', glyph);
    tile.style.color = colour;
    const b = btn('', () => go(url));
    b.append(tile, el('span', '', name));
    f.append(b);
  }
  const edit = btn('', () => panelOpen('Schnellzugriffe'));
  const tile = el('b');
  tile.append(el('span', 'plus', '＋'));
  edit.append(tile, el('span', '', 'Bearbeiten'));
  f.append(edit);
  dom.links.replaceChildren(f);
  coverStart();
}
