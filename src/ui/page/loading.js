// A tab's load and its site's icon. While the current tab loads, the stop button takes the
// reload button's place and a line under the toolbar shows how far the load is; every tab that
// loads shows a turning ring in its strip entry. A tab shows its site's icon once the host has it,
// the product's mark until then.

const loadView = Object.freeze({
  reload: document.getElementById('reload'),
  stop: document.getElementById('stop'),
  progress: document.getElementById('progress'),
});

// ["load", id, percent] while a tab loads (whole percent, 0 to 100), ["load", id, "done"] at its
// end. Any other value is no report.
function loadState(t, s) {
  if (!t) return;
  const was = !!t.loading;
  if (s === 'done') {
    t.loading = false;
    t.progress = 0;
  } else if (Number.isInteger(s) && s >= 0 && s <= 100) {
    t.loading = true;
    t.progress = s;
  } else return;
  if (t.loading !== was) draw();
  else if (t === cur) showLoad();
}

// The toolbar as the current tab's load has it.
function showLoad() {
  const on = !!cur?.loading;
  loadView.reload.hidden = on;
  loadView.stop.hidden = !on;
  if (on) loadView.progress.style.width = Math.max(cur.progress, 2) + '%';
  loadView.progress.hidden = !on;
}

// ["icon", id, value]: the site's icon as a PNG image in a data: address, "" for none. The value is
// only ever decoded as a PNG image and drawn on a canvas (the page loads no image from any address);
// anything else, or what does not decode, leaves the mark.
const iconPrefix = 'data:image/png;base64,';
const pngSignature = [137, 80, 78, 71, 13, 10, 26, 10];

function iconState(t, s) {
  if (!t) return;
  const value = typeof s === 'string' && s.startsWith(iconPrefix) ? s : '';
  if (value === (t.icon || '')) return;
  t.icon = value;
  t.bitmap = null;
  draw();
  const bytes = pngBytes(value);
  if (!bytes) return;
  createImageBitmap(new Blob([bytes], { type: 'image/png' })).then(bitmap => {
    if (t.icon !== value) return bitmap.close();
    t.bitmap = bitmap;
    if (list.includes(t)) draw();
  }, () => {});
}

function pngBytes(value) {
  const text = value.slice(iconPrefix.length);
  if (!value || !/^[A-Za-z0-9+/]+={0,2}$/.test(text)) return null;
  let raw;
  try { raw = atob(text); } catch { return null; }
  const bytes = Uint8Array.from(raw, c => c.charCodeAt(0));
  return pngSignature.every((b, i) => bytes[i] === b) ? bytes : null;
}

// A tab's strip entry: its ring while it loads, its site's icon in place of the mark.
function tabMark(t, e) {
  if (t.loading) e.classList.add('loading');
  if (!t.bitmap) return;
  const c = el('canvas');
  c.width = c.height = 32;
  c.getContext('2d').drawImage(t.bitmap, 0, 0, 32, 32);
  e.classList.add('site');
  e.prepend(c);
}
