// No script of the page reads an element through its id as a window global (`bar` for the
// element with id="bar", also inside an onclick attribute): the page looks its elements up once
// by name. Every id is watched while a walk through the views, keys and host calls runs.
import { it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, pageBytes, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();

// The ids the markup gives and the ones the script sets (`x.id = '…'`).
const ids = [...new Set([...pageBytes().toString('utf8').matchAll(/\sid="([^"]+)"|\.id = '([^']+)'/g)].map((m) => m[1] ?? m[2]))];

// Runs before the page: an own property of window for each id hides the named property, so a
// script reading the global still gets its element but leaves the name in window.__idReads.
function watchIds(names) {
    const reads = [];
    Object.defineProperty(window, '__idReads', { value: reads });
    for (const name of names)
        Object.defineProperty(window, name, {
            configurable: true,
            get() {
                reads.push(name);
                return document.getElementById(name);
            },
        });
}

it('reads no element through its id as a global', async (t) => {
    assert.ok(ids.includes('bar') && ids.includes('tabcount'), 'ids found: ' + ids.join(' '));
    const ui = await fresh(t, browser(), { init: [watchIds, ids] });
    const { page } = ui;
    await ui.frames(); // the landscape
    await ui.boot({ history: JSON.stringify([{ url: 'https://h.example/', time: 0, title: 'H' }]) });
    await typeEnter(page, '#bar', 'a.example');
    await ui.receiveAll([['url', 1, 'https://a.example/'], ['title', 1, 'A'], ['hit', 1], ['error', 1], ['key', 76]]);
    await page.click('#bar');
    await page.click('#star');
    for (const title of ['Menü', 'Lesezeichen', 'Erweiterungen']) await page.click(`nav [title="${title}"]`);
    await ui.receiveAll([['items', '[["Dunkelmodus","k1"]]'], ['notice', 'manifest.json fehlt'], ['fail']]);
    await page.keyboard.press('Escape');
    await page.click('footer button');
    await ui.clickText('#rows button', 'Schnellzugriffe bearbeiten');
    await page.keyboard.press('Control+KeyH');
    await page.fill('#filter', 'h.example');
    await page.click('#rows .rec button');
    await page.keyboard.press('Control+KeyH');
    await page.click('#wipe');
    await page.click('#wipe');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    for (const keys of ['Control+KeyT', 'Control+KeyD', 'Control+Tab', 'Control+KeyW', 'Control+Shift+KeyT', 'Control+KeyL'])
        await page.keyboard.press(keys);
    await page.fill('#query', 'b.example');
    await page.click('main .search button');
    await typeEnter(page, '#query', 'c.example');
    await page.click('#links > *');
    await ui.receive(['prefs', '{"theme":"night","eco":false,"showTime":false}']);
    assert.deepEqual(await page.evaluate(() => [...new Set(window.__idReads)]), []);
    // The watch itself works: a read of an id global is recorded.
    await page.evaluate(() => void bar);
    assert.deepEqual(await page.evaluate(() => window.__idReads), ['bar']);
});
