// The side panel's six views, their actions, the ad-blocker indicators and the extension list.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, panelItems, strip, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();
const IS = '\u3000';

const open = (ui, name) => ui.page.evaluate((n) => panelOpen(n), name);
const view = (ui) => ui.page.evaluate(() => ({
    heading: document.getElementById('heading').textContent,
    shown: getComputedStyle(document.getElementById('panel')).display !== 'none',
    tools: getComputedStyle(document.getElementById('tools')).display !== 'none' && document.getElementById('tools').offsetParent !== null,
    wipe: document.getElementById('wipe').offsetParent !== null,
}));

const MENU = [
    `Neuer Tab${IS} Strg + T`,
    `Tab wiederherstellen${IS} Strg + Umschalt + T`,
    'Verlauf',
    'Lesezeichen',
    'Downloads',
    'Erweiterungen',
    'Einstellungen',
    'Schnellzugriffe',
    'Discord öffnen',
    `Veska 0.4.0${IS} \u00b7${IS}Website öffnen`,
];
const BLOCKER_TEXT = 'Filtert Werbeanfragen und blendet Werbeflächen aus. Auf YouTube versucht Veska, Videoanzeigen zu überspringen. Der Zähler erfasst nur blockierte Anfragen. Die Einstellung gilt für alle Tabs.';
const LOAD_TEXT = 'Nur vertrauenswürdige Ordner mit manifest.json laden. Erweiterungen können Zugriff auf Webseiten erhalten. Toolbar-Popups werden nicht unterstützt.';

describe('opening and closing', () => {
    // [toolbar or start-page control, view it opens, extra message, clicks while open]
    // (the open panel covers the footer's button, so that one is clicked once)
    const openers = [
        ['nav [title="Menü"]', 'Veska', [], 2],
        ['nav [title="Erweiterungen"]', 'Erweiterungen', ['ext'], 2],
        ['#shield', 'Erweiterungen', ['ext'], 2],
        ['#ecoIcon', 'Einstellungen', [], 2],
        ['nav [title="Lesezeichen"]', 'Lesezeichen', [], 2],
        ['footer button', 'Einstellungen', [], 1],
    ];
    for (const [control, name, extra, times] of openers) {
        it(`${control} opens "${name}" and posts panel 340 every time`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            for (let i = 0; i < times; i++) {
                assert.deepEqual(await ui.during(() => ui.page.click(control)), ['panel 340', ...extra]);
                assert.equal((await view(ui)).heading, name);
            }
        });
    }

    it('closes by ✕ with panel 0, and dismissing a closed panel posts nothing', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('nav [title="Menü"]');
        assert.deepEqual(await ui.during(() => ui.clickText('#panel button', '\u2715')), ['panel 0']);
        assert.equal((await view(ui)).shown, false);
        assert.deepEqual(await ui.during(() => ui.page.evaluate(() => dismiss())), []);
    });

    // [view, tool row shown, wipe shown]
    const tools = [['Veska', false, false], ['Erweiterungen', false, false], ['Einstellungen', false, false],
        ['Schnellzugriffe', false, false], ['Verlauf', true, true], ['Lesezeichen', true, false]];
    it('shows the filter row only for "Verlauf" and "Lesezeichen", wipe only for "Verlauf"', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        for (const [name, row, wipe] of tools) {
            await open(ui, name);
            assert.deepEqual(await view(ui), { heading: name, shown: true, tools: row, wipe }, name);
        }
    });

    it('draws a view of any other name like "Lesezeichen"', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ marks: JSON.stringify([{ title: 'B', url: 'https://b.example/' }]) });
        await open(ui, 'Lesezeichen');
        const marks = await panelItems(ui.page);
        await open(ui, 'Sonstwas');
        assert.deepEqual(await panelItems(ui.page), marks);
        await ui.receive(['marks', '[]']);
        await open(ui, 'Sonstwas');
        assert.deepEqual(await panelItems(ui.page), ['p Keine Einträge']);
    });

    it('empties the filter and resets wipe each time a view opens', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await open(ui, 'Verlauf');
        await ui.page.fill('#filter', 'abc');
        await ui.page.click('#wipe');
        assert.equal(await ui.page.textContent('#wipe'), 'Wirklich löschen?');
        await open(ui, 'Verlauf');
        assert.deepEqual([await ui.page.inputValue('#filter'), await ui.page.textContent('#wipe')], ['', 'Verlauf löschen']);
    });
});

describe('view "Veska"', () => {
    it('lists the menu entries as full-width buttons in order', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('nav [title="Menü"]');
        assert.deepEqual(await panelItems(ui.page), MENU.map((m) => 'button ' + m));
        const alone = await ui.page.evaluate(() => [...document.querySelectorAll('#rows button')].every((b) =>
            b.parentElement.classList.contains('row') && b.parentElement.children.length === 1
            && Math.abs(b.getBoundingClientRect().width - b.parentElement.getBoundingClientRect().width) < 1));
        assert.equal(alone, true);
    });

    // [entry, messages expected (prefix match for go), heading afterwards or null when closed]
    const actions = [
        [MENU[0], ['panel 0', 'show 2', 'focus'], null],
        [MENU[1], ['panel 340'], 'Verlauf'],
        [MENU[2], ['panel 340'], 'Verlauf'],
        [MENU[3], ['panel 340'], 'Lesezeichen'],
        [MENU[4], ['downloads'], 'Veska'],
        [MENU[5], ['panel 340', 'ext'], 'Erweiterungen'],
        [MENU[6], ['panel 340'], 'Einstellungen'],
        [MENU[7], ['panel 340'], 'Schnellzugriffe'],
        [MENU[8], ['panel 0', 'show 2', 'focus', /^go 2 https:\/\/([a-z]+\.)?discord\.com\/login$/], null],
        [MENU[9], ['panel 0', 'show 2', 'focus', /^go 2 https:\/\/[^/]+\/$/], null],
    ];
    for (const [entry, expected, heading] of actions) {
        it(`"${entry}"`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await ui.page.click('nav [title="Menü"]');
            const sent = await ui.during(() => ui.clickText('#rows button', entry));
            assert.equal(sent.length, expected.length, JSON.stringify(sent));
            expected.forEach((e, i) => (e instanceof RegExp ? assert.match(sent[i], e) : assert.equal(sent[i], e)));
            const v = await view(ui);
            if (heading) assert.deepEqual([v.shown, v.heading], [true, heading]);
            else assert.equal(v.shown, false);
        });
    }

    it('"Tab wiederherstellen" reopens the last closed tab', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receive(['key', 87]);
        await ui.page.click('nav [title="Menü"]');
        assert.deepEqual(await ui.during(() => ui.clickText('#rows button', MENU[1])), ['panel 0', 'show 3', 'focus', 'go 3 https://a.example/']);
    });

    it('the Discord toolbar button opens Discord in a new tab', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const sent = await ui.during(() => ui.page.click('#discord'));
        assert.deepEqual(sent.slice(0, 2), ['show 2', 'focus']);
        assert.match(sent[2], /^go 2 https:\/\/([a-z]+\.)?discord\.com\/login$/);
    });
});

describe('view "Erweiterungen" and the ad blocker', () => {
    const indicators = (ui) => ui.page.evaluate(() => {
        const s = document.getElementById('shield');
        return { tip: s.title, off: s.classList.contains('off'), colour: getComputedStyle(s).color, count: document.getElementById('tabcount')?.textContent ?? null };
    });

    it('lists switch, counters, texts, loader and the empty list', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('#shield');
        assert.deepEqual(await panelItems(ui.page), [
            'button.switch.on Werbeblocker',
            'p 0 in diesem Tab \u00b7 0 insgesamt blockiert',
            'p ' + BLOCKER_TEXT,
            'h3 Erweiterungen',
            `button.accent \uFF0B${IS}Ordner laden`,
            'p ' + LOAD_TEXT,
            'h3 Installiert',
            'p Keine Erweiterungen installiert.',
        ]);
        assert.equal(await ui.page.evaluate(() => document.getElementById('tabcount').tagName), 'P');
        assert.deepEqual(await ui.during(() => ui.clickText('#rows button', `\uFF0B${IS}Ordner laden`)), ['install']);
    });

    it('counts hits per tab and in total, also for tabs that are gone', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        assert.deepEqual(await indicators(ui), { tip: 'Werbeblocker \u00b7 0 blockiert', off: false, colour: 'rgb(144, 230, 202)', count: null });
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receiveAll([['hit', 2], ['hit', 2], ['hit', 1], ['hit', 77]]);
        await ui.page.click('#shield');
        assert.deepEqual(await indicators(ui), { tip: 'Werbeblocker \u00b7 2 blockiert', off: false, colour: 'rgb(144, 230, 202)', count: '2 in diesem Tab \u00b7 4 insgesamt blockiert' });
        await ui.receive(['hit', 2]);
        assert.equal((await indicators(ui)).count, '3 in diesem Tab \u00b7 5 insgesamt blockiert');
        await ui.page.locator('#tabs .tab').nth(0).click({ position: { x: 30, y: 10 } });
        assert.equal((await indicators(ui)).tip, 'Werbeblocker \u00b7 1 blockiert');
    });

    it('shows the off state from init and switches with toggle; no reload on the start page', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ enabled: false });
        assert.deepEqual(await indicators(ui), { tip: 'Werbeblocker aus', off: true, colour: 'rgb(142, 137, 153)', count: null });
        await ui.page.click('#shield');
        assert.deepEqual((await panelItems(ui.page))[0], 'button.switch Werbeblocker');
        assert.deepEqual(await ui.during(() => ui.clickText('#rows button', 'Werbeblocker')), ['toggle 1']);
        assert.deepEqual((await panelItems(ui.page))[0], 'button.switch.on Werbeblocker');
        assert.equal((await indicators(ui)).off, false);
    });

    it('posts reload after toggle when the current tab has an address', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.page.click('#shield');
        assert.deepEqual(await ui.during(() => ui.clickText('#rows button', 'Werbeblocker')), ['toggle 0', 'reload']);
        assert.deepEqual(await indicators(ui), { tip: 'Werbeblocker aus', off: true, colour: 'rgb(142, 137, 153)', count: '0 in diesem Tab \u00b7 0 insgesamt blockiert' });
    });

    it('reports a failed filter in the tooltip at once and in the text at the next render', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('#shield');
        await ui.receive(['fail']);
        assert.deepEqual([(await indicators(ui)).tip, (await indicators(ui)).off], ['Filterfehler', true]);
        assert.equal((await panelItems(ui.page))[2], 'p ' + BLOCKER_TEXT);
        await ui.page.click('#shield');
        assert.equal((await panelItems(ui.page))[2], 'p Filter konnte nicht geladen werden.');
        // the switch still works, the failure stays
        assert.deepEqual(await ui.during(() => ui.clickText('#rows button', 'Werbeblocker')), ['toggle 0']);
        assert.equal((await indicators(ui)).tip, 'Filterfehler');
    });

    it('lists items, with "Entfernen" except for titles beginning with "Microsoft "', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('#shield');
        const items = [['AdGuard', 'k1'], ['Microsoft Editor', 'k2'], ['Microsoft', 'k3'], ['MicrosoftX', 'k4'], ['microsoft edge', 'k5']];
        await ui.receive(['items', JSON.stringify(items)]);
        const list = (await panelItems(ui.page)).slice(7);
        assert.deepEqual(list, [
            'cut AdGuard', 'button Entfernen',
            'cut Microsoft Editor',
            'cut Microsoft', 'button Entfernen',
            'cut MicrosoftX', 'button Entfernen',
            'cut microsoft edge', 'button Entfernen',
        ]);
    });

    it('shows under an item, as text, what the extension needs that is missing', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('#shield');
        const items = [['Halb', 'k1', 'Toolbar-Schaltfläche und <b>chrome.tabs</b> werden nicht unterstützt'],
            ['Ganz', 'k2'], ['Leer', 'k3', ''], ['Zahl', 'k4', 7], ['Objekt', 'k5', { toString: 1 }]];
        await ui.receive(['items', JSON.stringify(items)]);
        assert.deepEqual((await panelItems(ui.page)).slice(7), [
            'cut Halb', 'button Entfernen', 'p Toolbar-Schaltfläche und <b>chrome.tabs</b> werden nicht unterstützt',
            'cut Ganz', 'button Entfernen',
            'cut Leer', 'button Entfernen',
            'cut Zahl', 'button Entfernen',
            'cut Objekt', 'button Entfernen',
        ]);
        assert.equal(await ui.page.evaluate(() => document.querySelectorAll('#rows b').length), 0);
    });

    it('removes an extension only on the second click, "Bestätigen"', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('#shield');
        await ui.receive(['items', JSON.stringify([['AdGuard', 'abc def'], ['Other', 'k2']])]);
        const buttons = ui.page.locator('#rows button', { hasText: /^(Entfernen|Bestätigen)$/ });
        assert.deepEqual(await ui.during(() => buttons.nth(0).click()), []);
        assert.deepEqual(await buttons.allTextContents(), ['Bestätigen', 'Entfernen']);
        assert.deepEqual(await ui.during(() => buttons.nth(0).click()), ['removeext 0 abc def']);
        await ui.receive(['items', JSON.stringify([['Other', 'k2']])]);
        assert.deepEqual(await buttons.allTextContents(), ['Entfernen']);
    });

    it('shows a notice under the list until the view is opened again and answered', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('#shield');
        await ui.receive(['notice', 'manifest.json fehlt']);
        assert.equal((await panelItems(ui.page)).pop(), 'p manifest.json fehlt');
        await ui.page.click('#shield');
        assert.equal((await panelItems(ui.page)).pop(), 'p manifest.json fehlt', 'rendered before the note is emptied');
        await ui.receive(['items', '[]']);
        assert.equal((await panelItems(ui.page)).pop(), 'p Keine Erweiterungen installiert.');
    });

    it('keeps items and notice while another view is shown, without re-rendering it', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('nav [title="Menü"]');
        await ui.receiveAll([['items', JSON.stringify([['AdGuard', 'k1']])], ['notice', 'Installation fehlgeschlagen']]);
        assert.deepEqual(await panelItems(ui.page), MENU.map((m) => 'button ' + m));
        await ui.page.click('#shield');
        // the view is rendered before the note is emptied, so the notice still shows
        const items = await panelItems(ui.page);
        assert.deepEqual(items.slice(7), ['cut AdGuard', 'button Entfernen', 'p Installation fehlgeschlagen']);
    });
});

describe('view "Einstellungen"', () => {
    it('lists switches, choice lists and buttons', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ prefs: '{"showTime":false,"theme":"night","engine":"Brave"}' });
        await open(ui, 'Einstellungen');
        assert.deepEqual(await panelItems(ui.page), [
            'button.switch.on RAM für Hintergrundtabs reduzieren',
            'button.switch.on Verlauf speichern',
            'button.switch Uhr anzeigen',
            'h3 Suchmaschine',
            'select Brave [DuckDuckGo=DuckDuckGo Google=Google Bing=Bing Brave=Brave]',
            'h3 Hintergrund',
            'select night [dusk=Abend am Veska night=Nacht plain=Einfarbig]',
            'button Schnellzugriffe bearbeiten',
            'button Verlauf verwalten',
            'button Werbeblocker & Erweiterungen',
        ]);
    });

    it('flips a switch, posts eco and prefs, and re-renders', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('footer button');
        const sent = await ui.during(() => ui.clickText('#rows button', 'Uhr anzeigen'));
        assert.deepEqual(sent.map((m) => m.slice(0, 7)), ['eco 1', 'prefs 0']);
        assert.equal((await panelItems(ui.page))[2], 'button.switch Uhr anzeigen');
        assert.equal(await ui.page.isVisible('#stamp'), false);
    });

    it('applies a chosen theme and engine without re-rendering', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('footer button');
        await ui.page.evaluate(() => { document.querySelector('#rows select').dataset.mark = 'kept'; });
        await ui.page.selectOption('#rows select >> nth=1', 'plain');
        await ui.page.selectOption('#rows select >> nth=0', 'Google');
        const s = await ui.page.evaluate(() => ({
            theme: document.body.dataset.theme,
            placeholder: document.getElementById('query').placeholder,
            kept: document.querySelector('#rows select').dataset.mark,
        }));
        assert.deepEqual(s, { theme: 'plain', placeholder: 'Mit Google suchen oder Adresse eingeben', kept: 'kept' });
    });

    // [button, view it opens]
    for (const [label, name] of [['Schnellzugriffe bearbeiten', 'Schnellzugriffe'], ['Verlauf verwalten', 'Verlauf'], ['Werbeblocker & Erweiterungen', 'Erweiterungen']]) {
        it(`"${label}" opens "${name}"`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await ui.page.click('footer button');
            await ui.clickText('#rows button', label);
            assert.equal((await view(ui)).heading, name);
        });
    }
});

describe('view "Schnellzugriffe"', () => {
    const DEFAULTS = ['YouTube', 'GitHub', 'Wikipedia', 'Reddit', 'Spotify'];
    const linkNames = (ui) => ui.page.evaluate(() => [...document.querySelectorAll('#links > *')].map((b) => b.textContent.replace(b.querySelector('b')?.textContent ?? '', '').trim()));

    it('lists every link with its address as tooltip, the two inputs, the button and the note', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await open(ui, 'Schnellzugriffe');
        assert.deepEqual(await panelItems(ui.page), [
            ...DEFAULTS.flatMap((n) => ['cut ' + n, 'button Entfernen']),
            'input Name', 'input Adresse', 'button.accent Hinzufügen',
            'p Die ersten fünf Einträge erscheinen auf der Startseite.',
        ]);
        const tips = await ui.page.evaluate(() => [...document.querySelectorAll('#rows .cut')].map((e) => e.title));
        tips.forEach((tip, i) => assert.ok(tip.startsWith('https://' + DEFAULTS[i] + '.'), tip));
    });

    it('removes a link at once and saves', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await open(ui, 'Schnellzugriffe');
        const sent = await ui.during(() => ui.page.locator('#rows button', { hasText: 'Entfernen' }).nth(1).click());
        assert.equal(sent[0], 'eco 1');
        const short = JSON.parse(sent[1].slice('prefs 0 '.length)).short;
        assert.deepEqual(short.map(([n]) => n), ['YouTube', 'Wikipedia', 'Reddit', 'Spotify']);
        assert.deepEqual(await linkNames(ui), ['YouTube', 'Wikipedia', 'Reddit', 'Spotify', 'Bearbeiten']);
    });

    // [name typed, address typed, link expected]
    const adds = [
        ['  Mein Blog ', 'blog.example/x', ['Mein Blog', 'https://blog.example/x']],
        ['', 'HTTP://Host.Example:8080/a?b', ['host.example', 'http://host.example:8080/a?b']],
        ['', 'bücher.example', ['xn--bcher-kva.example', 'https://xn--bcher-kva.example/']],
    ];
    for (const [name, address, link] of adds) {
        it(`adds ${JSON.stringify(address)} first as ${JSON.stringify(link)}`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await open(ui, 'Schnellzugriffe');
            await ui.page.fill('#rows input[placeholder="Name"]', name);
            await ui.page.fill('#rows input[placeholder="Adresse"]', address);
            const sent = await ui.during(() => ui.clickText('#rows button', 'Hinzufügen'));
            assert.equal(sent.length, 2);
            const short = JSON.parse(sent[1].slice('prefs 0 '.length)).short;
            assert.deepEqual(short[0], link);
            assert.equal(short.length, 6);
            // the sixth link pushes the former fifth off the start page
            assert.deepEqual(await linkNames(ui), [link[0], ...DEFAULTS.slice(0, 4), 'Bearbeiten']);
            const inputs = await ui.page.evaluate(() => [...document.querySelectorAll('#rows input')].map((i) => i.value));
            assert.deepEqual(inputs, ['', '']);
        });
    }

    for (const address of ['http://', 'x.example:99999', '', 'a b', 'a<b.example']) {
        it(`rejects ${JSON.stringify(address)} with the placeholder "Adresse prüfen"`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await open(ui, 'Schnellzugriffe');
            await ui.page.fill('#rows input[placeholder="Name"]', 'X');
            await ui.page.fill('#rows input[placeholder="Adresse"]', address);
            assert.deepEqual(await ui.during(() => ui.clickText('#rows button', 'Hinzufügen')), []);
            const s = await ui.page.evaluate(() => {
                const [n, a] = document.querySelectorAll('#rows input');
                return [n.value, a.value, a.placeholder, document.activeElement === a];
            });
            assert.deepEqual(s, ['X', address, 'Adresse prüfen', true]);
        });
    }
});

describe('views "Verlauf" and "Lesezeichen"', () => {
    // 16.12.2025 09:23:45 in Berlin
    const T = Date.parse('2025-12-16T09:23:45+01:00');
    const HISTORY = [
        { url: 'https://a.example/one', time: T, title: 'Erste Seite' },
        { url: 'https://b.example/two', time: T - 86400000, title: '' },
        { url: 'https://c.example/three', time: T - 3600000, title: 'Dritte SEITE' },
    ];
    const rowTexts = (ui) => ui.page.evaluate(() => [...document.querySelectorAll('#rows .row')].map((row) => {
        const open = row.querySelector('button.cut');
        const remove = [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === '\u00d7');
        return { open: open?.textContent.trim(), remove: remove?.title, text: row.textContent.replace(/\s+/g, ' ').trim() };
    }));

    it('lists history rows newest first with label, address, German time and ×', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ history: JSON.stringify(HISTORY) });
        await ui.page.keyboard.press('Control+KeyH');
        const rows = await rowTexts(ui);
        assert.equal(rows.length, 3);
        rows.forEach((r) => assert.equal(r.remove, 'Entfernen'));
        // the label, then the address on a second line inside the same button
        assert.match(rows[0].open, /^Erste Seite\s*https:\/\/a\.example\/one(\s|\d|$)/);
        assert.match(rows[1].open, /^https:\/\/b\.example\/two\s*https:\/\/b\.example\/two(\s|\d|$)/);
        assert.ok(rows[0].text.includes('16.12.2025, 09:23:45'), rows[0].text);
        assert.ok(rows[1].text.includes('15.12.2025, 09:23:45'), rows[1].text);
        assert.ok(rows[2].text.includes('16.12.2025, 08:23:45'), rows[2].text);
    });

    // [filter text, urls kept]
    const filters = [
        ['', ['https://a.example/one', 'https://b.example/two', 'https://c.example/three']],
        ['SEITE', ['https://a.example/one', 'https://c.example/three']],
        ['b.example', ['https://b.example/two']],
        ['one erste', ['https://a.example/one']],
        ['nichts', []],
    ];
    it('filters by address and title, ignoring case, on every input', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ history: JSON.stringify(HISTORY) });
        await open(ui, 'Verlauf');
        for (const [text, urls] of filters) {
            await ui.page.fill('#filter', text);
            const rows = await rowTexts(ui);
            assert.deepEqual(rows.map((r) => HISTORY.find((h) => r.open.includes(h.url))?.url), urls, text);
            if (!urls.length) assert.deepEqual(await panelItems(ui.page), ['p Keine Einträge']);
        }
    });

    it('opens a record in a new tab and removes one with ×', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ history: JSON.stringify(HISTORY) });
        await open(ui, 'Verlauf');
        const removed = await ui.during(() => ui.page.locator('#rows .row').nth(1).getByText('\u00d7', { exact: true }).click());
        assert.equal(removed.length, 1);
        assert.deepEqual(JSON.parse(removed[0].slice('history 0 '.length)), [HISTORY[0], HISTORY[2]]);
        assert.equal((await rowTexts(ui)).length, 2);
        const opened = await ui.during(() => ui.page.locator('#rows button.cut').nth(1).click());
        assert.deepEqual(opened, ['panel 0', 'show 2', 'focus', 'go 2 https://c.example/three']);
    });

    it('clears the history in two clicks, also the closed tabs', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ history: JSON.stringify(HISTORY) });
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receive(['key', 87]);
        await open(ui, 'Verlauf');
        assert.deepEqual(await ui.during(() => ui.page.click('#wipe')), []);
        assert.equal(await ui.page.textContent('#wipe'), 'Wirklich löschen?');
        assert.deepEqual(await ui.during(() => ui.page.click('#wipe')), ['history 0 []']);
        assert.equal(await ui.page.textContent('#wipe'), 'Verlauf löschen');
        assert.deepEqual(await panelItems(ui.page), ['p Keine Einträge']);
        assert.deepEqual(await ui.during(() => ui.receive(['key', 1000])), ['panel 340']);
    });

    it('lists bookmarks with the address as label when the title is empty, and removes with ×', async (t) => {
        const ui = await fresh(t, browser());
        const marks = [{ title: '', url: 'https://a.example/' }, { title: 'B', url: 'https://b.example/' }];
        await ui.boot({ marks: JSON.stringify(marks) });
        await ui.page.click('nav [title="Lesezeichen"]');
        const rows = await rowTexts(ui);
        assert.match(rows[0].open, /^https:\/\/a\.example\/\s*https:\/\/a\.example\/$/);
        assert.match(rows[1].open, /^B\s*https:\/\/b\.example\/$/);
        assert.ok(!/\d\d\.\d\d\.\d{4}/.test(rows[1].text), 'no time in bookmark rows');
        const sent = await ui.during(() => ui.page.locator('#rows .row').nth(0).getByText('\u00d7', { exact: true }).click());
        assert.deepEqual(sent, ['save 0 [{"title":"B","url":"https://b.example/"}]']);
        assert.deepEqual(await ui.during(() => ui.page.locator('#rows button.cut').nth(0).click()), ['panel 0', 'show 2', 'focus', 'go 2 https://b.example/']);
        assert.deepEqual((await strip(ui.page)).map((s) => s.label), ['Neuer Tab', 'https://b.example/']);
    });

    it('shows "Keine Einträge" for an empty list', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        for (const name of ['Verlauf', 'Lesezeichen']) {
            await open(ui, name);
            assert.deepEqual(await panelItems(ui.page), ['p Keine Einträge'], name);
        }
    });
});
