// Texts from sites, the host and stored files are shown as text: markup in them is neither
// parsed nor run.
import { it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, panelItems, strip, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();
const EVIL = '<img src=x onerror="window.__pwned=(window.__pwned||0)+1"><b>fett</b>';

// [where the text enters, how it gets there, where it must show as text]
const entries = [
    ['tab title', async (ui) => {
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['title', 1, EVIL]);
    }, async (ui) => (await strip(ui.page))[0].label],
    ['reported address', async (ui) => {
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['url', 1, 'https://a.example/"' + EVIL]);
    }, async (ui) => (await strip(ui.page))[0].label.replace('https://a.example/"', '')],
    ['history title', async (ui) => {
        await ui.receive(['init', true, JSON.stringify([{ url: 'https://a.example/', time: 0, title: EVIL }])]);
        await ui.page.keyboard.press('Control+KeyH');
    }, async (ui) => ui.page.evaluate(() => document.querySelector('#rows button.cut').firstChild.textContent)],
    ['bookmark title', async (ui) => {
        await ui.receive(['marks', JSON.stringify([{ title: EVIL, url: 'https://a.example/' }])]);
        await ui.page.click('nav [title="Lesezeichen"]');
    }, async (ui) => ui.page.evaluate(() => document.querySelector('#rows button.cut').firstChild.textContent)],
    ['extension title', async (ui) => {
        await ui.page.click('#shield');
        await ui.receive(['items', JSON.stringify([[EVIL, 'k1']])]);
    }, async (ui) => (await panelItems(ui.page)).find((s) => s.startsWith('cut ')).slice(4)],
    ['extension notice', async (ui) => {
        await ui.page.click('#shield');
        await ui.receive(['notice', EVIL]);
    }, async (ui) => (await panelItems(ui.page)).pop().slice(2)],
    ['quick-link name', async (ui) => {
        await ui.receive(['prefs', JSON.stringify({ short: [[EVIL, 'https://a.example/']] })]);
    }, async (ui) => ui.page.evaluate(() => {
        const b = document.querySelector('#links > *');
        return b.textContent.replace(b.querySelector('b').textContent, '').trim();
    })],
    ['quick-link name in the editor', async (ui) => {
        await ui.receive(['prefs', JSON.stringify({ short: [[EVIL, 'https://a.example/']] })]);
        await ui.page.evaluate(() => panelOpen('Schnellzugriffe'));
    }, async (ui) => (await panelItems(ui.page))[0].slice(4)],
];

for (const [where, enter, shown] of entries) {
    it(`shows markup in a ${where} as text and runs nothing`, async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await enter(ui);
        // give a parsed picture the time to fail loading and fire its handler
        await ui.page.waitForTimeout(150);
        const s = await ui.page.evaluate(() => ({
            pwned: window.__pwned ?? 0,
            markup: document.querySelectorAll('img').length + [...document.querySelectorAll('b')].filter((b) => b.textContent === 'fett').length,
        }));
        assert.deepEqual(s, { pwned: 0, markup: 0 });
        assert.equal((await shown(ui)).trim(), EVIL);
    });
}
