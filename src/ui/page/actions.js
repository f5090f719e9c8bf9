// Extensions' toolbar actions, as the host last reported them: each extension with an action
// gets a row under its entry in the view "Erweiterungen" with its icon, its title and its badge
// (the extension's own texts, set as text), a click on it posts `action` with the row's top so
// that the host opens the popup beside it; an extension with an options page gets "Optionen".

const actions = new Map();  // extension id → { title, badge, color, icon, popup, enabled, options, bitmap }

// ["action", JSON]: one extension's action state.
function actionState(text) {
  const a = parse(text);
  if (!a || typeof a !== 'object' || typeof a.id !== 'string') return;
  const was = actions.get(a.id);
  const icon = typeof a.icon === 'string' && a.icon.startsWith(iconPrefix) ? a.icon : '';
  const state = {
    title: String(a.title ?? ''), badge: String(a.badge ?? ''),
    color: Array.isArray(a.color) && a.color.length === 4 && a.color.every(n => Number.isInteger(n) && n >= 0 && n <= 255) ? a.color : null,
    icon, popup: a.popup === true, enabled: a.enabled !== false, options: a.options === true,
    bitmap: was && was.icon === icon ? was.bitmap : null,
  };
  actions.set(a.id, state);
  const bytes = !state.bitmap && pngBytes(icon);
  if (bytes) {
    createImageBitmap(new Blob([bytes], { type: 'image/png' })).then(bitmap => {
      if (actions.get(a.id) !== state) return bitmap.close();
      state.bitmap = bitmap;
      actionsShown();
    }, () => {});
  }
  actionsShown();
}

function actionsShown() {
  if (!dom.panel.hidden && dom.heading.textContent === 'Erweiterungen') render();
}

// The rows under an extension's entry; none without an action or options page.
function actionRows(key) {
  const a = actions.get(key);
  if (!a) return [];
  const b = el('button', a.enabled ? 'act' : 'act off');
  b.title = a.title;
  const mark = el('canvas');
  mark.width = mark.height = 32;
  if (a.bitmap) mark.getContext('2d').drawImage(a.bitmap, 0, 0, 32, 32);
  else mark.className = 'none';
  b.append(mark, el('span', 'cut', a.title));
  if (a.badge) {
    const badge = el('span', 'badge', a.badge);
    if (a.color) badge.style.backgroundColor = 'rgba(' + a.color.slice(0, 3).join(',') + ',' + (a.color[3] / 255) + ')';
    b.append(badge);
  }
  b.disabled = !a.enabled;
  b.onclick = () => post('action ' + Math.max(0, Math.round(b.getBoundingClientRect().top)) + ' ' + key);
  const r = row(b);
  r.classList.add('action');
  if (a.options) r.append(btn('Optionen', () => post('options 0 ' + key)));
  return [r];
}
