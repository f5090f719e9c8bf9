// What the keyboard reaches: the start page only while no tab lies over it, never a closed panel
// or list, and the tab strip, whose tabs are picked with Enter and closed with Delete.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();

// Where the focus goes on each of `n` presses of `key` from the address bar: the element's
// region and its id, tooltip or text.
async function walk(ui, n, key = 'Tab') {
    await ui.page.focus('#bar');
    const seen = [];
    for (let i = 0; i < n; i++) {
        await ui.page.keyboard.press(key);
        seen.push(await ui.page.evaluate(() => {
            const e = document.activeElement;
            if (!e || e === document.body) return 'body';
            const region = ['main', '#panel', '#offers', 'header', 'nav'].find((r) => e.closest(r)) ?? 'other';
            return region.replace('#', '') + ':' + (e.id || e.title || e.textContent.trim());
        }));
    }
    return seen;
}

describe('hidden views take no focus', () => {
    it('Tab from the toolbar never reaches the start page behind a tab with an address', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        const seen = await walk(ui, 20);
        assert.deepEqual(seen.filter((s) => /^(main|panel|offers)/.test(s)), [], seen.join(' | '));
        assert.ok(seen.includes('nav:Menü') && seen.includes('header:Neuer Tab'), seen.join(' | '));
        // Nine presses led into the start page's search box: words typed and Enter there ran a
        // search. Now they run nothing.
        await walk(ui, 9);
        assert.deepEqual(await ui.during(async () => {
            await ui.page.keyboard.type('geheime suche');
            await ui.page.keyboard.press('Enter');
        }), []);
    });

    it('the start page of a tab without an address is reached as before', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const seen = await walk(ui, 12);
        assert.ok(seen.includes('main:query'), seen.join(' | '));
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['key', 84]); // a new empty tab: its start page is seen again
        assert.ok((await walk(ui, 12)).includes('main:query'));
    });

    it('quick links rebuilt behind a tab stay out of the focus order', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['prefs', '{"short":[["Eins","https://eins.example/"]]}']);
        const reachable = await ui.page.evaluate(() => [...document.querySelectorAll('main input, main button')].filter((e) => e.tabIndex >= 0).length);
        assert.equal(reachable, 0);
    });

    it('an open panel is reached, a closed one is not', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.page.click('nav [title="Menü"]');
        const open = await walk(ui, 14);
        assert.ok(open.some((s) => s.startsWith('panel:')), open.join(' | '));
        await ui.page.keyboard.press('Escape');
        const closed = await walk(ui, 20);
        assert.deepEqual(closed.filter((s) => s.startsWith('panel:')), []);
    });
});

describe('the tab strip by keyboard', () => {
    async function threeTabs(t) {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.receiveAll([['popup', 'https://a.example/'], ['popup', 'https://b.example/']]);
        await ui.clear();
        return ui;
    }
    const focusTab = (ui, i) => ui.page.locator('#tabs .tab').nth(i).focus();
    const focused = (ui) => ui.page.evaluate(() => {
        const e = document.activeElement;
        return e && e.classList.contains('tab') ? [...e.parentNode.children].indexOf(e) : null;
    });

    it('Shift+Tab from the address bar reaches the tabs, each once, without their close buttons', async (t) => {
        const ui = await threeTabs(t);
        const seen = await walk(ui, 8, 'Shift+Tab');
        assert.deepEqual(seen, ['nav:Startseite', 'nav:reload', 'nav:Vor', 'nav:Zurück', 'header:Neuer Tab',
            'header:https://b.example/', 'header:https://a.example/', 'header:Neuer Tab']);
    });

    it('Enter picks the focused tab', async (t) => {
        const ui = await threeTabs(t);
        await focusTab(ui, 1);
        assert.deepEqual(await ui.during(() => ui.page.keyboard.press('Enter')), ['show 2']);
        assert.deepEqual(await ui.during(() => focusTab(ui, 0).then(() => ui.page.keyboard.press('Enter'))), ['show 1', 'focus']);
    });

    it('Delete closes the focused tab and the focus stays in the strip', async (t) => {
        const ui = await threeTabs(t);
        await focusTab(ui, 0);
        assert.deepEqual(await ui.during(() => ui.page.keyboard.press('Delete')), ['close 1']);
        assert.equal(await focused(ui), 0, 'the tab in its place');
        // The current tab: its right neighbour is picked, as with its close button.
        await focusTab(ui, 1);
        assert.deepEqual(await ui.during(() => ui.page.keyboard.press('Delete')), ['close 3', 'show 2']);
        assert.equal(await focused(ui), 0);
    });

    it('a redraw keeps the focus on the same tab', async (t) => {
        const ui = await threeTabs(t);
        await focusTab(ui, 1);
        await ui.receiveAll([['title', 2, 'Seite A'], ['url', 3, 'https://b.example/x']]);
        assert.equal(await focused(ui), 1);
    });

    it('other keys on a tab do nothing of their own', async (t) => {
        const ui = await threeTabs(t);
        await focusTab(ui, 1);
        for (const k of ['Shift+Delete', 'Control+Enter', 'Backspace', 'KeyX'])
            assert.deepEqual(await ui.during(() => ui.page.keyboard.press(k)), [], k);
    });
});
