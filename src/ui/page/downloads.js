// The toolbar's downloads button shows this run's downloads as the host reports them with
// ["dl", percent, mark]: a line along its foot that fills while any download runs, then a dot
// for how they ended ("done" or "fail") until the list is opened. The button keeps its icon,
// tooltip and action.

const downloadsButton = document.querySelector('nav > button[title="Downloads"]');

function downloadMark(percent, mark) {
  const b = downloadsButton;
  const kind = ['run', 'done', 'fail'].includes(mark) ? mark : '';
  b.classList.toggle('dl-run', kind === 'run');
  b.classList.toggle('dl-done', kind === 'done');
  b.classList.toggle('dl-fail', kind === 'fail');
  const p = Number.isFinite(percent) ? Math.min(Math.max(percent, 0), 100) : 0;
  if (kind === 'run') b.style.setProperty('--dl', p + '%');
  else b.style.removeProperty('--dl');
}
