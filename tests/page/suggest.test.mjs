// Address suggestions: what matches the typed words and in which order, how the rows show titles
// and addresses (as text, the typed words marked), the keys and the mouse, and what the host is
// told about the list's height.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, useBrowser } from './harness.mjs';

const browser = useBrowser();

const history = [
    { url: 'https://wiki.example/Berg', time: 3, title: 'Berg – Wiki' },
    { url: 'https://wetter.example/berlin', time: 2, title: 'Wetter in Berlin' },
    { url: 'https://wiki.example/Berg', time: 1, title: 'Berg – Wiki' }, // visited twice
    { url: 'https://news.example/', time: 0, title: '' },
];
const marks = [{ title: 'Bergwetter', url: 'https://wetter.example/berg' }];

// A page with these records and two more tabs with addresses (tab 3 is current).
async function ready(t) {
    const ui = await fresh(t, browser());
    await ui.boot({ history: JSON.stringify(history), marks: JSON.stringify(marks) });
    await ui.receiveAll([['popup', 'https://bergbahn.example/'], ['title', 2, 'Bergbahn'], ['popup', 'https://c.example/']]);
    await ui.clear();
    return ui;
}

// Types into the address bar key by key, as the user does.
async function type(ui, text) {
    await ui.page.click('#bar');
    await ui.page.keyboard.type(text);
}

// The rows shown: kind (by icon), title and address texts, chosen mark.
const rows = (ui) => ui.page.evaluate(() => {
    if (document.getElementById('offers').hidden) return null;
    return [...document.querySelectorAll('#offers .offer')].map((r) => [
        r.querySelector('.title').textContent, r.querySelector('.url').textContent, r.querySelector('.kind')?.textContent ?? '',
    ]);
});

describe('address suggestions', () => {
    // [typed, rows: search first, then open tabs, bookmarks and history, each address once]
    const cases = [
        ['berg', [
            ['berg', 'Mit DuckDuckGo suchen', ''],
            ['Bergbahn', 'https://bergbahn.example/', 'Zum Tab wechseln'],
            ['Bergwetter', 'https://wetter.example/berg', ''],
            ['Berg – Wiki', 'https://wiki.example/Berg', ''],
        ]],
        // every word, in any order and any case, in address or title
        ['BERLIN wetter', [
            ['BERLIN wetter', 'Mit DuckDuckGo suchen', ''],
            ['Wetter in Berlin', 'https://wetter.example/berlin', ''],
        ]],
        // a record without a title shows its address once, as the title
        ['news', [['news', 'Mit DuckDuckGo suchen', ''], ['https://news.example/', '', '']]],
        // nothing but the search: no list (Enter searches anyway)
        ['zugspitze', null],
        ['   ', null],
    ];
    for (const [typed, expected] of cases) {
        it(`offers ${JSON.stringify(typed)}`, async (t) => {
            const ui = await ready(t);
            await type(ui, typed);
            assert.deepEqual(await rows(ui), expected);
        });
    }

    it('shows at most eight rows, the first the search for the typed words', async (t) => {
        const ui = await fresh(t, browser());
        const many = Array.from({ length: 30 }, (_, i) => ({ url: `https://s${i}.example/`, time: i, title: `Seite ${i}` }));
        await ui.boot({ history: JSON.stringify(many), prefs: '{"engine":"Brave"}' });
        await type(ui, 'seite');
        const shown = await rows(ui);
        assert.equal(shown.length, 8);
        assert.deepEqual(shown[0], ['seite', 'Mit Brave suchen', '']);
        assert.deepEqual(shown.slice(1).map((r) => r[1]), many.slice(0, 7).map((r) => r.url));
    });

    it('puts titles and addresses in as text and marks the typed words with <mark> only', async (t) => {
        const ui = await fresh(t, browser());
        const evil = { url: 'https://x.example/?q=<b>', time: 0, title: '<img src=x onerror="window.__ran=1">Ölberg & <i>Co</i>' };
        await ui.boot({ history: JSON.stringify([evil]) });
        await type(ui, 'ölBERG <');
        const row = await ui.page.evaluate(() => {
            const r = document.querySelectorAll('#offers .offer')[1];
            return {
                title: r.querySelector('.title').textContent,
                url: r.querySelector('.url').textContent,
                elements: [...r.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()).filter((n) => !['span', 'svg', 'path'].includes(n)),
                marks: [...r.querySelectorAll('mark')].map((m) => m.textContent),
                ran: window.__ran ?? null,
            };
        });
        assert.deepEqual(row, {
            title: evil.title,
            url: evil.url,
            elements: ['mark', 'mark', 'mark', 'mark', 'mark'],
            marks: ['<', 'Ölberg', '<', '<', '<'],
            ran: null,
        });
    });

    it('tells the host how far the list reaches below the bar, once per change, and 0 before the go', async (t) => {
        const ui = await ready(t);
        await type(ui, 'be');
        const opened = await ui.take();
        assert.equal(opened.length, 1);
        const height = await ui.page.evaluate(() => Math.ceil(document.getElementById('offers').getBoundingClientRect().bottom) - 72);
        assert.deepEqual(opened, ['suggest ' + height]);
        assert.ok(height > 30 * 5, `height ${height}`);
        await ui.page.keyboard.type('r'); // the same rows
        assert.deepEqual(await ui.take(), []);
        await ui.page.keyboard.type('lin'); // fewer rows
        assert.match((await ui.take()).join(), /^suggest \d+$/);
        await ui.page.keyboard.press('Enter');
        assert.deepEqual(await ui.take(), ['suggest 0', 'go 3 https://duckduckgo.com/?q=berlin']);
    });

    // [typed, keys, messages]; "wetter.example" offers the search, the bookmark and a record
    const keys = [
        ['wetter.example', ['ArrowDown', 'Enter'], ['suggest 0', 'go 3 https://duckduckgo.com/?q=wetter.example']],
        ['wetter.example', ['ArrowDown', 'ArrowDown', 'Enter'], ['suggest 0', 'go 3 https://wetter.example/berg']],
        ['wetter.example', ['ArrowUp', 'Enter'], ['suggest 0', 'go 3 https://wetter.example/berlin']],
        // Enter without a chosen row opens the typed text, as without the list
        ['wetter.example', ['Enter'], ['suggest 0', 'go 3 https://wetter.example/']],
        // past the last row and before the first the typed text is chosen again
        ['wetter.example', ['ArrowUp', 'ArrowDown', 'Enter'], ['suggest 0', 'go 3 https://wetter.example/']],
        ['wetter.example', ['ArrowDown', 'ArrowUp', 'Enter'], ['suggest 0', 'go 3 https://wetter.example/']],
        ['wetter.example', ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter'], ['suggest 0', 'go 3 https://wetter.example/']],
        // an open tab is picked, not opened again
        ['bahn', ['ArrowDown', 'ArrowDown', 'Enter'], ['suggest 0', 'show 2']],
        ['wetter.example', ['Escape'], ['suggest 0']],
    ];
    for (const [typed, pressed, expected] of keys) {
        it(`${typed}: keys ${pressed.join(' ')}`, async (t) => {
            const ui = await ready(t);
            await type(ui, typed);
            await ui.clear();
            for (const k of pressed) await ui.page.keyboard.press(k);
            assert.deepEqual(await ui.take(), expected);
            assert.equal(await rows(ui), null, 'the list is closed');
        });
    }

    it('marks the chosen row and keeps the caret in the bar', async (t) => {
        const ui = await ready(t);
        await type(ui, 'berg');
        await ui.page.keyboard.press('ArrowDown');
        await ui.page.keyboard.press('ArrowDown');
        const s = await ui.page.evaluate(() => ({
            chosen: [...document.querySelectorAll('#offers .offer')].map((r) => r.getAttribute('aria-selected') === 'true'),
            focus: document.activeElement.id,
            caret: document.getElementById('bar').selectionStart,
        }));
        assert.deepEqual(s, { chosen: [false, true, false, false], focus: 'bar', caret: 4 });
    });

    it('Escape closes the list and does what it does in the bar: puts the address back', async (t) => {
        const ui = await ready(t);
        await type(ui, 'berg');
        await ui.page.keyboard.press('Escape');
        assert.equal(await ui.page.inputValue('#bar'), 'https://c.example/');
        assert.notEqual(await ui.page.evaluate(() => document.activeElement.id), 'bar');
    });

    it('a click opens a row; leaving the bar closes the list', async (t) => {
        const ui = await ready(t);
        await type(ui, 'wetter');
        await ui.clear();
        await ui.page.locator('#offers .offer').nth(2).click();
        assert.deepEqual(await ui.take(), ['suggest 0', 'go 3 https://wetter.example/berlin']);
        await type(ui, 'wetter');
        await ui.clear();
        await ui.page.click('#query');
        assert.deepEqual(await ui.take(), ['suggest 0']);
        assert.equal(await rows(ui), null);
    });

    it('closes when another tab is picked', async (t) => {
        const ui = await ready(t);
        await type(ui, 'berg');
        await ui.clear();
        await ui.page.keyboard.press('Control+Tab');
        assert.deepEqual(await ui.take(), ['suggest 0', 'show 1', 'focus']);
        assert.equal(await rows(ui), null);
    });
});
