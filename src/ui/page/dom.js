// The page's elements: their outline icons, the table of its fixed elements, and small builders for
// the elements the views make.
// This file is joined first: the icons are drawn before anything else runs.

// Every data-i element becomes its stroked 24-unit outline, drawn 17 px; nothing else may run before this.
document.querySelectorAll('[data-i]').forEach(e => {
  const ns = 'http://www.w3.org/2000/svg', svg = document.createElementNS(ns, 'svg'), path = document.createElementNS(ns, 'path');
  for (const [k, v] of [['viewBox', '0 0 24 24'], ['width', '17'], ['height', '17'], ['fill', 'none'], ['stroke', 'currentColor'],
    ['stroke-width', '1.75'], ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']]) svg.setAttribute(k, v);
  path.setAttribute('d', e.dataset.i);
  svg.append(path);
  e.replaceChildren(svg);
});

// The page's fixed elements, looked up once by id. Scripts use these names, never an id as a
// window global: the window's named properties follow whatever the document holds at the time.
const dom = Object.freeze(Object.fromEntries(
  ['tabs', 'bar', 'shield', 'star', 'ecoIcon', 'query', 'links', 'hint', 'stamp', 'lake', 'panel', 'heading', 'tools', 'filter', 'wipe', 'rows']
    .map(id => [id, document.getElementById(id)])));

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
