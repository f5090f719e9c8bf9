// Settings, history and bookmarks: what the page posts whole to the host and what it takes
// back from the host's answers to `ready`.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, panelItems, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();

// The bodies of the messages with this word and id 0, parsed; the raw text is kept too.
function bodies(messages, word) {
    const prefix = word + ' 0 ';
    return messages.filter((m) => m.startsWith(prefix)).map((m) => ({ raw: m.slice(prefix.length), value: JSON.parse(m.slice(prefix.length)) }));
}
const lastBody = (messages, word) => bodies(messages, word).pop();

const KEYS = ['theme', 'engine', 'eco', 'remember', 'showTime', 'short'];
const DEFAULT_NAMES = ['YouTube', 'GitHub', 'Wikipedia', 'Reddit', 'Spotify'];

// Checks a posted settings text: compact, known keys first in their order, then `extra`.
function checkSettings(body, values, extra = []) {
    assert.equal(JSON.stringify(body.value), body.raw, 'compact JSON');
    assert.deepEqual(Object.keys(body.value), [...KEYS, ...extra]);
    for (const [k, v] of Object.entries(values)) assert.deepEqual(body.value[k], v, k);
}

describe('settings', () => {
    it('applies stored settings without saving them: only eco is posted', async (t) => {
        const ui = await fresh(t, browser());
        const sent = await ui.during(() => ui.receiveAll([['key', 76], ['prefs', '{}'], ['init', true, '[]'], ['marks', '[]']]));
        assert.deepEqual(sent, ['eco 1']);
        const s = await ui.page.evaluate(() => ({
            theme: document.body.dataset.theme,
            placeholder: document.getElementById('query').placeholder,
            eco: document.getElementById('ecoIcon').className,
        }));
        assert.deepEqual(s, { theme: 'dusk', placeholder: 'Mit DuckDuckGo suchen oder Adresse eingeben', eco: '' });
    });

    it('writes all keys with their defaults at the next change when only "theme" was stored', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ prefs: '{"theme":"night"}' });
        assert.equal(await ui.page.evaluate(() => document.body.dataset.theme), 'night');
        await ui.page.click('footer button');
        const sent = await ui.during(() => ui.clickText('#rows button', 'Uhr anzeigen'));
        assert.deepEqual(sent.map((m) => m.split(' ').slice(0, 2).join(' ')), ['eco 1', 'prefs 0']);
        const body = lastBody(sent, 'prefs');
        checkSettings(body, { theme: 'night', engine: 'DuckDuckGo', eco: true, remember: true, showTime: false });
        assert.deepEqual(body.value.short.map(([name]) => name), DEFAULT_NAMES);
        for (const [name, address] of body.value.short) {
            // "https://" and the whole domain, spelled like the name up to its first dot, no path
            assert.match(address, /^https:\/\/[^/]+$/, address);
            assert.equal(address.slice(8).split('.')[0], name, address);
            assert.ok(address.slice(8).includes('.'), address);
        }
    });

    it('keeps an extra stored key and writes it back after the known keys', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ prefs: '{"zoom":{"level":2},"theme":"plain","eco":false}' });
        assert.equal(await ui.page.evaluate(() => document.getElementById('ecoIcon').className), 'off');
        await ui.page.click('footer button');
        const sent = await ui.during(() => ui.clickText('#rows button', 'RAM für Hintergrundtabs reduzieren'));
        assert.equal(sent[0], 'eco 1');
        checkSettings(lastBody(sent, 'prefs'), { theme: 'plain', eco: true, zoom: { level: 2 } }, ['zoom']);
        assert.equal(await ui.page.evaluate(() => document.getElementById('ecoIcon').className), '');
    });

    it('keeps the defaults when the stored text is not valid JSON', async (t) => {
        const ui = await fresh(t, browser());
        await ui.receiveAll([['key', 76], ['prefs', '{theme:"night"'], ['init', true, 'not json'], ['marks', '[{']]);
        assert.notEqual(await ui.page.evaluate(() => document.body.dataset.theme ?? ''), 'night');
        await ui.page.click('footer button');
        const sent = await ui.during(() => ui.clickText('#rows button', 'Verlauf speichern'));
        checkSettings(lastBody(sent, 'prefs'), { theme: 'dusk', engine: 'DuckDuckGo', eco: true, remember: false, showTime: true });
    });

    it('posts eco before prefs on every change and follows the stored eco value', async (t) => {
        const ui = await fresh(t, browser());
        assert.deepEqual(await ui.during(() => ui.receive(['prefs', '{"eco":false}'])), ['eco 0']);
        await ui.page.click('footer button');
        const sent = await ui.during(() => ui.page.selectOption('#rows select >> nth=0', 'Bing'));
        assert.deepEqual(sent.map((m) => m.split(' ').slice(0, 2).join(' ')), ['eco 0', 'prefs 0']);
        checkSettings(lastBody(sent, 'prefs'), { engine: 'Bing', eco: false });
    });
});

describe('history', () => {
    it('records the address without credentials and fragment, in the key order url, time, title', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        const t0 = await ui.page.evaluate(() => Date.now());
        const sent = await ui.during(() => ui.receive(['url', 1, 'https://user:pw@a.example/p?q=1#frag']));
        const t1 = await ui.page.evaluate(() => Date.now());
        assert.equal(sent.length, 1);
        const m = /^history 0 \[\{"url":"https:\/\/a\.example\/p\?q=1","time":(\d+),"title":""\}\]$/.exec(sent[0]);
        assert.ok(m, sent[0]);
        assert.ok(Number(m[1]) >= t0 && Number(m[1]) <= t1, 'time of recording');
        // the same unstripped address again is suppressed; another fragment is a new visit
        assert.deepEqual(await ui.during(() => ui.receive(['url', 1, 'https://user:pw@a.example/p?q=1#frag'])), []);
        const again = lastBody(await ui.during(() => ui.receive(['url', 1, 'https://user:pw@a.example/p?q=1#other'])), 'history');
        assert.deepEqual(again.value.map((r) => r.url), ['https://a.example/p?q=1', 'https://a.example/p?q=1']);
        // the tab keeps the address whole
        assert.equal(await ui.page.inputValue('#bar'), 'https://user:pw@a.example/p?q=1#other');
    });

    it('updates the tab\'s own record for an address the page reached by itself', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['url', 1, 'https://a.example/']);
        await ui.receive(['title', 1, 'A']);
        // a page replacing its own address again and again keeps one record
        let body;
        for (let n = 0; n < 30; n++)
            body = lastBody(await ui.during(() => ui.receive(['url', 1, `https://a.example/?n=${n}`, true])), 'history');
        assert.deepEqual(body.value.map((r) => [r.url, r.title]), [['https://a.example/?n=29', 'A']]);
        assert.deepEqual(Object.keys(body.value[0]), ['url', 'time', 'title']);
        // the next address the user asked for gets a record of its own
        body = lastBody(await ui.during(() => ui.receive(['url', 1, 'https://a.example/next'])), 'history');
        assert.deepEqual(body.value.map((r) => r.url), ['https://a.example/next', 'https://a.example/?n=29']);
        // a tab without a record of its own yet gets one
        await ui.receive(['popup', 'https://b.example/']);
        body = lastBody(await ui.during(() => ui.receive(['url', 2, 'https://b.example/', true])), 'history');
        assert.equal(body.value.length, 3);
    });

    it('takes the tab title known at recording time', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['title', 1, 'Früh']);
        const body = lastBody(await ui.during(() => ui.receive(['url', 1, 'https://a.example/'])), 'history');
        assert.deepEqual(body.value.map((r) => r.title), ['Früh']);
    });

    it('keeps the title of only the tab\'s own last record current', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['url', 1, 'https://a.example/']);
        await ui.receive(['popup', 'https://b.example/']);
        await ui.receive(['url', 2, 'https://b.example/']);
        let body = lastBody(await ui.during(() => ui.receive(['title', 1, 'A'])), 'history');
        assert.deepEqual(body.value.map((r) => [r.url, r.title]), [['https://b.example/', ''], ['https://a.example/', 'A']]);
        assert.deepEqual(await ui.during(() => ui.receive(['title', 1, 'A'])), [], 'an unchanged title posts nothing');
        // a further visit of tab 1 makes a new last record; the older one keeps its title
        await ui.receive(['url', 1, 'https://a.example/next']);
        body = lastBody(await ui.during(() => ui.receive(['title', 1, 'Next'])), 'history');
        assert.deepEqual(body.value.map((r) => r.title), ['Next', '', 'A']);
    });

    it('updates no title once the record has left the history', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['url', 1, 'https://a.example/']);
        await ui.page.keyboard.press('Control+KeyH');
        await ui.page.click('#wipe');
        await ui.page.click('#wipe');
        assert.deepEqual(await ui.during(() => ui.receive(['title', 1, 'A'])), []);
    });

    it('holds the newest 500 of 501 visits', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.page.evaluate(() => {
            for (let i = 1; i <= 501; i++) receive(['url', 1, 'https://a.example/' + i]);
        });
        const all = bodies(await ui.take(), 'history');
        assert.equal(all.length, 501);
        const last = all.pop().value;
        assert.equal(last.length, 500);
        assert.equal(last[0].url, 'https://a.example/501');
        assert.equal(last[499].url, 'https://a.example/2');
    });

    it('records nothing while remember is off, but keeps the stored history', async (t) => {
        const ui = await fresh(t, browser());
        const stored = JSON.stringify([{ url: 'https://old.example/', time: 1765873425000, title: 'Alt' }]);
        await ui.boot({ prefs: '{"remember":false}', history: stored });
        await typeEnter(ui.page, '#bar', 'a.example');
        const sent = await ui.during(() => ui.receiveAll([['url', 1, 'https://a.example/'], ['title', 1, 'A']]));
        assert.deepEqual(sent, []);
        await ui.page.keyboard.press('Control+KeyH');
        const rows = await ui.page.evaluate(() => document.querySelectorAll('#rows .row').length);
        assert.equal(rows, 1);
    });
});

describe('bookmarks', () => {
    const star = (ui) => ui.page.evaluate(() => {
        const s = document.getElementById('star');
        const path = s.querySelector('path');
        return { saved: s.classList.contains('saved'), filled: !!path && getComputedStyle(path).fill !== 'none' };
    });

    it('opens "Lesezeichen" instead when the current tab has no address', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        assert.deepEqual(await ui.during(() => ui.page.click('#star')), ['panel 340']);
        assert.equal(await ui.page.textContent('#heading'), 'Lesezeichen');
    });

    it('toggles the current address, newest first, keys title then url, and marks the star', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['title', 1, 'Seite "A"']);
        assert.deepEqual(await ui.during(() => ui.page.click('#star')), ['save 0 [{"title":"Seite \\"A\\"","url":"https://a.example/"}]']);
        assert.deepEqual(await star(ui), { saved: true, filled: true });
        await ui.receive(['popup', 'https://b.example/']);
        assert.deepEqual(await star(ui), { saved: false, filled: false });
        assert.deepEqual(await ui.during(() => ui.page.click('#star')),
            ['save 0 [{"title":"","url":"https://b.example/"},{"title":"Seite \\"A\\"","url":"https://a.example/"}]']);
        assert.deepEqual(await ui.during(() => ui.page.click('#star')), ['save 0 [{"title":"Seite \\"A\\"","url":"https://a.example/"}]']);
        assert.deepEqual(await star(ui), { saved: false, filled: false });
    });

    it('is one bookmark for the same address in two tabs, and the star follows the exact address', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.page.click('#star');
        await ui.receive(['popup', 'https://a.example/']);
        assert.deepEqual(await star(ui), { saved: true, filled: true });
        await ui.receive(['url', 2, 'https://a.example/redirected']);
        assert.deepEqual(await star(ui), { saved: false, filled: false });
        await ui.receive(['url', 2, 'https://a.example/']);
        assert.deepEqual(await ui.during(() => ui.receive(['key', 68])), ['save 0 []']);
    });

    it('takes the stored bookmarks from the marks answer', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'https://a.example/');
        assert.deepEqual(await star(ui), { saved: false, filled: false });
        // the answer itself redraws the strip, which sets the star
        await ui.receive(['marks', JSON.stringify([{ title: 'A', url: 'https://a.example/' }])]);
        assert.deepEqual(await star(ui), { saved: true, filled: true });
        assert.deepEqual(await ui.during(() => ui.page.click('#star')), ['save 0 []']);
    });
});

// Stored files come from outside the page: a record of the wrong shape is skipped wherever it
// is shown, kept as it was, and never stops the page from rendering the rest or saving.
describe('malformed stored records', () => {
    const GOOD = { url: 'https://a.example/', time: 1765873425000, title: 'A' };
    const BAD_RECORDS = [{ url: { toString: 1 } }, { url: 'https://b.example/', title: { toString: 1 } }, { url: ['https://c.example/'] }, 5, null, 'text'];
    const recordTexts = (ui) => ui.page.evaluate(() => [...document.querySelectorAll('#rows .row, #rows p')].map((e) => e.firstChild.textContent.split('\n')[0]));

    it('skips them in the history panel, shows the rest and saves them back with the next visit', async (t) => {
        const ui = await fresh(t, browser());
        const stored = [BAD_RECORDS[0], GOOD, ...BAD_RECORDS.slice(1)];
        await ui.boot({ history: JSON.stringify(stored) });
        await ui.page.keyboard.press('Control+KeyD');  // "Lesezeichen" first, so that stale rows would show
        await ui.page.keyboard.press('Control+KeyH');
        assert.equal(await ui.page.textContent('#heading'), 'Verlauf');
        assert.deepEqual(await recordTexts(ui), ['A']);
        await ui.page.fill('#filter', 'a.example');
        await ui.page.dispatchEvent('#filter', 'input');
        assert.deepEqual(await recordTexts(ui), ['A']);
        await ui.page.keyboard.press('Escape');
        await typeEnter(ui.page, '#bar', 'n.example');
        const body = lastBody(await ui.during(() => ui.receive(['url', 1, 'https://n.example/'])), 'history');
        assert.deepEqual(body.value.slice(1), stored);
    });

    it('skips them among the bookmarks, and the star still saves', async (t) => {
        const ui = await fresh(t, browser());
        const stored = [{ title: 'Kaputt', url: { toString: 1 } }, { title: 'A', url: 'https://a.example/' }];
        await ui.boot({ marks: JSON.stringify(stored) });
        await ui.page.keyboard.press('Control+KeyH');
        await ui.page.keyboard.press('Control+KeyD');
        assert.equal(await ui.page.textContent('#heading'), 'Lesezeichen');
        assert.deepEqual(await recordTexts(ui), ['A']);
        await ui.page.keyboard.press('Escape');
        await typeEnter(ui.page, '#bar', 'https://a.example/');
        assert.deepEqual(await ui.during(() => ui.page.click('#star')), ['save 0 ' + JSON.stringify([stored[0]])]);
    });

    it('skips a quick link of the wrong shape and saves every later switch', async (t) => {
        const ui = await fresh(t, browser());
        const short = [[{ toString: 1 }, 'http://x.test/'], ['Gut', 'https://gut.example/'], ['Zahl', { a: 1 }], [7, 'https://sieben.example/']];
        const prefs = { short, engine: { toString: 1 }, theme: ['night'] };
        await ui.boot({ prefs: JSON.stringify(prefs) });
        const names = await ui.page.evaluate(() => [...document.querySelectorAll('#links span:not(.plus)')].map((s) => s.textContent));
        assert.deepEqual(names, ['Gut', '7', 'Bearbeiten']);
        assert.equal(await ui.page.evaluate(() => document.getElementById('query').placeholder), 'Mit DuckDuckGo suchen oder Adresse eingeben');

        await ui.page.click('footer button');
        assert.equal(await ui.page.textContent('#heading'), 'Einstellungen');
        for (const label of ['Uhr anzeigen', 'Verlauf speichern']) {
            const sent = await ui.during(() => ui.clickText('#rows button', label));
            assert.deepEqual(sent.map((m) => m.split(' ').slice(0, 2).join(' ')), ['eco 1', 'prefs 0'], label);
            assert.deepEqual(lastBody(sent, 'prefs').value.short, short, label);
        }
        await ui.clickText('#rows button', 'Schnellzugriffe bearbeiten');
        assert.deepEqual((await panelItems(ui.page)).filter((i) => i.startsWith('cut ')), ['cut Gut', 'cut 7']);

        await ui.page.keyboard.press('Escape');
        const search = await ui.during(() => typeEnter(ui.page, '#bar', 'zwei worte'));
        assert.match(search.pop(), /^go 1 https:\/\/([a-z]+\.)?duckduckgo\.com\/\?q=zwei%20worte$/);
    });
});
