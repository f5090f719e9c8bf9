// Writes PNGs of the UI page for looking at: the start page at two window sizes, each of the
// six panel views with some content, the address suggestions, and a strip with several tabs.
// Run on demand: node tests/page/screenshots.mjs  (PNGs land in tests/page/out/)
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { ROOT, launchBrowser, openPage } from './harness.mjs';

const OUT = resolve(ROOT, 'tests/page/out');
mkdirSync(OUT, { recursive: true });

const now = Date.parse('2025-12-16T09:23:45+01:00');
const history = Array.from({ length: 12 }, (_, i) => ({
    url: `https://site${i}.example/artikel/${i}`,
    time: now - i * 3600000,
    title: i % 4 === 3 ? '' : `Ein ziemlich langer Artikeltitel Nummer ${i} über Berge, Seen und Kiefern`,
}));
const marks = [
    { title: 'Wetter Berlin', url: 'https://wetter.example/berlin' },
    { title: '', url: 'https://ohne-titel.example/' },
    { title: 'Dokumentation', url: 'https://docs.example/start' },
];
const items = [['AdGuard Werbeblocker', 'k1'], ['Microsoft Editor', 'k2'], ['Dunkelmodus', 'k3']];

const browser = await launchBrowser();
const shots = [];

async function shot(name, { viewport, prepare }) {
    const ui = await openPage(browser, { viewport, time: now });
    await ui.page.clock.runFor(100); // lets the landscape's animation frame run
    await ui.boot({ history: JSON.stringify(history), marks: JSON.stringify(marks) });
    if (prepare) await prepare(ui);
    await ui.page.clock.runFor(100);
    const path = resolve(OUT, name + '.png');
    await ui.page.screenshot({ path });
    if (ui.errors.length) console.error(name, 'script errors:', ui.errors);
    shots.push(path);
    await ui.close();
}

await shot('start-1200x820', {});
await shot('start-800x480', { viewport: { width: 800, height: 480 } });
await shot('start-night', { prepare: (ui) => ui.receive(['prefs', '{"theme":"night"}']) });
await shot('start-plain', { prepare: (ui) => ui.receive(['prefs', '{"theme":"plain"}']) });

const views = {
    veska: async (ui) => ui.page.click('nav [title="Menü"]'),
    erweiterungen: async (ui) => {
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receiveAll([['hit', 2], ['hit', 2], ['hit', 1]]);
        await ui.page.click('#shield');
        await ui.receive(['items', JSON.stringify(items)]);
        await ui.receive(['notice', 'manifest.json fehlt']);
    },
    einstellungen: async (ui) => ui.page.click('footer button'),
    schnellzugriffe: async (ui) => ui.page.evaluate(() => panelOpen('Schnellzugriffe')),
    verlauf: async (ui) => {
        await ui.page.keyboard.press('Control+KeyH');
        await ui.page.click('#wipe');
    },
    lesezeichen: async (ui) => ui.page.click('nav [title="Lesezeichen"]'),
};
for (const [name, prepare] of Object.entries(views)) await shot('panel-' + name, { prepare });

await shot('suggestions', {
    prepare: async (ui) => {
        await ui.receive(['popup', 'https://site3.example/artikel/3']);
        await ui.page.click('#bar');
        await ui.page.keyboard.type('artikel');
        await ui.page.keyboard.press('ArrowDown');
        await ui.page.keyboard.press('ArrowDown');
    },
});

await shot('tabs', {
    prepare: async (ui) => {
        for (let i = 0; i < 9; i++) await ui.receive(['popup', `https://seite${i}.example/`]);
        await ui.receive(['title', 3, 'Ein Titel, der viel zu lang ist, um in einen Tab zu passen']);
        await ui.receive(['title', 5, 'Kurz']);
        await ui.page.locator('#tabs .tab').nth(4).click({ position: { x: 30, y: 10 } });
        await ui.receive(['error', 5]);
        await ui.page.mouse.move(10, 500);
    },
});

await browser.close();
for (const p of shots) console.log(p);
