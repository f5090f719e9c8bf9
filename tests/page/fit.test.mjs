// Nothing of the chrome's own is cut or covered at the default window size, 1200 × 820: every
// text of the panel views fits its box, and the start page's controls stay beside an open panel.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, useBrowser } from './harness.mjs';

const browser = useBrowser();

// The elements of the open panel whose text runs past their box (cut, or spilling out), or whose
// box runs past the panel's.
const overflowing = (ui) => ui.page.evaluate(() => {
    const panel = document.getElementById('panel').getBoundingClientRect();
    const out = [];
    for (const e of document.querySelectorAll('#panel h2, #panel button, #panel span, #panel p, #panel h3, #panel select')) {
        if (!e.getClientRects().length) continue; // not shown
        const r = e.getBoundingClientRect();
        if (e.scrollWidth > e.clientWidth || r.left < panel.left || r.right > panel.right) out.push(e.textContent.trim());
    }
    return out;
});

const inside = (inner, outer) => inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;

describe('nothing cut at 1200 × 820', () => {
    // [view, how it is opened]
    const views = [
        ['Veska', (ui) => ui.page.click('nav [title="Menü"]')],
        ['Einstellungen', (ui) => ui.page.click('nav [title="Speichermodus"]')],
        ['Erweiterungen', (ui) => ui.page.click('nav [title="Erweiterungen"]')],
        ['Schnellzugriffe', (ui) => ui.page.evaluate(() => panelOpen('Schnellzugriffe'))],
        ['Verlauf', (ui) => ui.page.keyboard.press('Control+KeyH')],
    ];
    for (const [view, open] of views) {
        it(`the panel view ${view}`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await open(ui);
            assert.equal(await ui.page.evaluate(() => document.getElementById('heading').textContent), view);
            assert.deepEqual(await overflowing(ui), []);
        });
    }

    it('the menu shows each shortcut whole, beside its label', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('nav [title="Menü"]');
        const keyed = await ui.page.evaluate(() => [...document.querySelectorAll('#rows button')].filter((b) => b.textContent.includes('Strg')).map((b) => {
            const label = b.firstElementChild.getBoundingClientRect(), keys = b.lastElementChild.getBoundingClientRect();
            return [b.textContent, b.lastElementChild.textContent.trim(), label.right <= keys.left && Math.abs(label.top - keys.top) < 4];
        }));
        assert.deepEqual(keyed, [
            ['Neuer Tab\u3000 Strg + T', 'Strg + T', true],
            ['Tab wiederherstellen\u3000 Strg + Umschalt + T', 'Strg + Umschalt + T', true],
        ]);
    });

    it('the start page keeps its search box, quick links and settings button beside an open panel', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const controls = () => ui.page.evaluate(() => {
            const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
            const panel = document.getElementById('panel');
            return {
                panel: panel.hidden ? null : box(panel),
                parts: [...document.querySelectorAll('main .search, main .search button, #links button, footer button')].map(box),
            };
        });
        const area = { left: 0, top: 72, right: 1200, bottom: 820 };
        for (const open of [null, 'nav [title="Menü"]', 'footer button']) {
            if (open) await ui.page.click(open);
            const { panel, parts } = await controls();
            const free = panel ? { ...area, right: panel.left } : area;
            parts.forEach((p, i) => assert.ok(inside(p, free), `${open}: part ${i} ${JSON.stringify(p)} outside ${JSON.stringify(free)}`));
        }
    });

    it('the suggestion rows lie inside the window, under the address box', async (t) => {
        const ui = await fresh(t, browser());
        const history = Array.from({ length: 10 }, (_, i) => ({ url: `https://seite${i}.example/${'lang/'.repeat(40)}`, time: i, title: 'Ein sehr langer Titel '.repeat(12) }));
        await ui.boot({ history: JSON.stringify(history) });
        await ui.page.click('#bar');
        await ui.page.keyboard.type('seite');
        const g = await ui.page.evaluate(() => {
            const address = document.querySelector('.address').getBoundingClientRect();
            return [...document.querySelectorAll('#offers .offer')].map((r) => {
                const b = r.getBoundingClientRect();
                return b.left >= address.left - 1 && b.right <= address.right + 1 && b.bottom <= innerHeight
                    && [...r.children].every((c) => c.getBoundingClientRect().right <= b.right);
            });
        });
        assert.deepEqual(g, Array(8).fill(true));
    });
});
