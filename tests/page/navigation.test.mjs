// Typed text to address or search, the tab strip, and the host's url/title/popup/error answers.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, strip, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();

const SEARCH = {
    DuckDuckGo: /^https:\/\/([a-z]+\.)?duckduckgo\.com\/\?q=/,
    Google: /^https:\/\/www\.google\.[a-z]+\/search\?q=/,
    Bing: /^https:\/\/www\.bing\.com\/search\?q=/,
    Brave: /^https:\/\/search\.brave\.com\/search\?q=/,
};

// Splits the one `go` message of the current tab into its address; fails on anything else.
function goAddress(messages, id = 1) {
    assert.equal(messages.length, 1, `expected one go message, got ${JSON.stringify(messages)}`);
    const prefix = `go ${id} `;
    assert.ok(messages[0].startsWith(prefix), messages[0]);
    return messages[0].slice(prefix.length);
}

describe('address rules', () => {
    // [typed text, address opened, or { search: encoded text }]
    const cases = [
        ['host.example', 'https://host.example/'],
        ['HTTPS://Host.EXAMPLE/A', 'https://host.example/A'],
        ['localhost:8080/app', 'http://localhost:8080/app'],
        ['127.0.0.1', 'http://127.0.0.1/'],
        ['[::1]:3000', 'https://[::1]:3000/'],
        ['localhostel', 'https://localhostel/'],
        ['LOCALHOST:8080', { search: 'LOCALHOST%3A8080' }],
        ['notes', { search: 'notes' }],
        ['wetter berlin', { search: 'wetter%20berlin' }],
        ['notes 2.0', { search: 'notes%202.0' }],
        // further cases of the same rules
        ['  host.example/x?y#z  ', 'https://host.example/x?y#z'],
        ['Http://Host.example', 'http://host.example/'],
        ['localhost', 'http://localhost/'],
        ['localhost/x', 'http://localhost/x'],
        ['127.0.0.1:9/a', 'http://127.0.0.1:9/a'],
        ['127.0.0.10', 'https://127.0.0.10/'],
        ['b\u00fccher.example', 'https://xn--bcher-kva.example/'],
        ['http://', { search: 'http%3A%2F%2F' }],
        ['javascript:alert(1).x', { search: 'javascript%3Aalert(1).x' }],
        // forbidden host code points fail in the standard parser (Chromium's own escapes them)
        ['a<b.example', { search: 'a%3Cb.example' }],
        ['a^b.example/x', { search: 'a%5Eb.example%2Fx' }],
        ['a&b?c \u00fc', { search: 'a%26b%3Fc%20%C3%BC' }],
        ["-_!~*'()", { search: "-_!~*'()" }],
        ['a\tb.c', { search: 'a%09b.c' }],
    ];

    it('turns every example into the stated address or DuckDuckGo search', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        for (const [typed, expected] of cases) {
            const sent = await ui.during(() => typeEnter(ui.page, '#bar', typed));
            const address = goAddress(sent);
            if (typeof expected === 'string') {
                assert.equal(address, expected, JSON.stringify(typed));
            } else {
                assert.match(address, SEARCH.DuckDuckGo, JSON.stringify(typed));
                assert.equal(address.slice(address.indexOf('?q=') + 3), expected.search, JSON.stringify(typed));
            }
            const after = await ui.page.evaluate(() => ({ bar: document.getElementById('bar').value, focus: document.activeElement?.id }));
            assert.equal(after.bar, address);
            assert.ok(after.focus !== 'bar' && after.focus !== 'query', `focus stays in ${after.focus}`);
            assert.equal((await strip(ui.page))[0].label, address);
        }
    });

    it('does nothing at all for empty or blank text', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        for (const typed of ['', '   ', '\t ']) {
            assert.deepEqual(await ui.during(() => typeEnter(ui.page, '#bar', typed)), [], JSON.stringify(typed));
        }
    });

    for (const engine of Object.keys(SEARCH)) {
        it(`searches with ${engine} when it is the chosen engine`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot({ prefs: JSON.stringify({ engine }) });
            assert.equal(await ui.page.getAttribute('#query', 'placeholder'), `Mit ${engine} suchen oder Adresse eingeben`);
            const address = goAddress(await ui.during(() => typeEnter(ui.page, '#bar', 'wetter berlin')));
            assert.match(address, SEARCH[engine]);
            assert.ok(address.endsWith('?q=wetter%20berlin'), address);
        });
    }

    it('opens the start page search box text and the → button the same way', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        assert.deepEqual(await ui.during(() => typeEnter(ui.page, '#query', 'host.example')), ['go 1 https://host.example/']);
        await ui.receive(['key', 84]);
        await ui.clear();
        await ui.page.fill('#query', 'other.example');
        await ui.page.click('main .search button');
        assert.deepEqual(await ui.take(), ['go 2 https://other.example/']);
        const focus = await ui.page.evaluate(() => document.activeElement?.id);
        assert.notEqual(focus, 'query');
    });

    it('closes the side panel before it posts go', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('nav [title="Menü"]');
        assert.deepEqual(await ui.during(() => typeEnter(ui.page, '#bar', 'host.example')), ['panel 0', 'go 1 https://host.example/']);
        assert.equal(await ui.page.isVisible('#panel'), false);
    });
});

describe('tab strip', () => {
    it('labels tabs by title, else address, else "Neuer Tab", with the label as tooltip', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receive(['popup', 'https://b.example/']);
        await ui.receive(['title', 3, 'Seite B']);
        assert.deepEqual(await strip(ui.page), [
            { label: 'Neuer Tab', tip: 'Neuer Tab', on: false, close: true },
            { label: 'https://a.example/', tip: 'https://a.example/', on: false, close: true },
            { label: 'Seite B', tip: 'Seite B', on: true, close: true },
        ]);
    });

    it('adds tabs with the new-tab and home buttons, appended and current', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        assert.deepEqual(await ui.during(() => ui.page.click('header > button')), ['show 2', 'focus']);
        assert.deepEqual(await ui.during(() => ui.page.click('nav [title="Startseite"]')), ['show 3', 'focus']);
        assert.deepEqual((await strip(ui.page)).map((s) => s.on), [false, false, true]);
    });

    it('picks a clicked tab, closing the panel first and asking for focus only without address', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['key', 84]);
        await ui.page.click('nav [title="Menü"]');
        await ui.page.fill('#query', 'leftover');
        assert.deepEqual(await ui.during(() => ui.page.locator('#tabs .tab').nth(0).click({ position: { x: 30, y: 10 } })), ['panel 0', 'show 1']);
        const s = await ui.page.evaluate(() => [document.getElementById('bar').value, document.getElementById('query').value]);
        assert.deepEqual(s, ['https://a.example/', '']);
        assert.deepEqual(await ui.during(() => ui.page.locator('#tabs .tab').nth(1).click({ position: { x: 30, y: 10 } })), ['show 2', 'focus']);
        assert.equal(await ui.page.inputValue('#bar'), '');
    });

    it('closes a tab by its × without picking it first', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receive(['popup', 'https://b.example/']);
        const close = ui.page.locator('#tabs .tab').nth(0).getByText('\u00d7', { exact: true });
        assert.deepEqual(await ui.during(() => close.click()), ['close 1']);
        assert.deepEqual((await strip(ui.page)).map((s) => [s.label, s.on]), [['https://a.example/', false], ['https://b.example/', true]]);
    });

    // [tabs opened by popups after the first empty tab, index of the tab to close (0-based),
    //  index of the current tab before, messages expected]
    const closes = [
        ['the only tab, with address', 0, null, 0, ['close 1', 'show 2', 'focus']],
        ['the only tab, empty', -1, null, 0, ['close 1', 'show 2', 'focus']],
        ['the current middle tab: the right neighbour wins', 3, 1, 1, ['close 2', 'show 3']],
        ['the current rightmost tab: the left neighbour', 3, 2, 2, ['close 3', 'show 2']],
        ['a tab that is not current', 3, 1, 0, ['close 1']],
    ];
    for (const [name, count, current, index, expected] of closes) {
        it(`closing ${name}`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            // count -1: keep the single empty tab; 0: give tab 1 an address; n: n tabs with addresses
            if (count === 0) await typeEnter(ui.page, '#bar', 'only.example');
            if (count > 0) {
                await typeEnter(ui.page, '#bar', 'one.example');
                for (let i = 2; i <= count; i++) await ui.receive(['popup', `https://t${i}.example/`]);
            }
            if (current !== null) await ui.page.locator('#tabs .tab').nth(current).click({ position: { x: 30, y: 10 } });
            const before = await strip(ui.page);
            const sent = await ui.during(() => ui.page.locator('#tabs .tab').nth(index).getByText('\u00d7', { exact: true }).click());
            assert.deepEqual(sent, expected);
            const after = await strip(ui.page);
            if (count > 1 && current !== index) {
                assert.deepEqual(after.map((s) => s.on), before.filter((_, i) => i !== index).map((s) => s.on));
            }
        });
    }

    it('remembers the last twenty closed addresses and restores them newest first, then shows "Verlauf"', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const addresses = Array.from({ length: 21 }, (_, i) => `https://t${i + 1}.example/`);
        await ui.receiveAll(addresses.map((a) => ['popup', a]));
        // close the current (rightmost) tab 21 times: t21 … t1 go to the closed list in this order
        await ui.page.evaluate(() => { for (let i = 0; i < 21; i++) receive(['key', 87]); });
        await ui.clear();
        const reopened = [];
        for (let i = 0; i < 20; i++) {
            const sent = await ui.during(() => ui.receive(['key', 1000]));
            assert.equal(sent.length, 3, JSON.stringify(sent));
            const id = Number(sent[0].split(' ')[1]);
            assert.deepEqual(sent.slice(0, 2), [`show ${id}`, 'focus']);
            assert.ok(sent[2].startsWith(`go ${id} `), sent[2]);
            reopened.push(sent[2].slice(`go ${id} `.length));
        }
        assert.deepEqual(reopened, addresses.slice(0, 20), 'newest first; the oldest (t21) was dropped');
        assert.deepEqual(await ui.during(() => ui.receive(['key', 1000])), ['panel 340']);
        assert.equal(await ui.page.textContent('#heading'), 'Verlauf');
    });

    it('does not remember closed tabs without address', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.receive(['key', 87]);
        await ui.clear();
        assert.deepEqual(await ui.during(() => ui.receive(['key', 1000])), ['panel 340']);
    });
});

describe('host answers', () => {
    it('url: takes http and https addresses, records the visit, and always redraws', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.clear();
        // [reported address, taken]
        const reports = [
            ['https://a.example/after', true],
            ['about:blank', false],
            ['data:text/html,x', false],
            ['HTTP://upper.example/', false],
            ['http://plain.example/', true],
        ];
        for (const [address, taken] of reports) {
            const before = await ui.page.inputValue('#bar');
            const sent = await ui.during(() => ui.receive(['url', 1, address]));
            const now = await ui.page.inputValue('#bar');
            if (taken) {
                assert.equal(now, address);
                assert.equal(sent.length, 1);
                assert.ok(sent[0].startsWith('history 0 '), sent[0]);
                assert.equal((await strip(ui.page))[0].label, address);
            } else {
                assert.equal(now, before, address);
                assert.deepEqual(sent, [], address);
            }
        }
    });

    it('url: does not overwrite the address bar while it has the focus, nor for another tab', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['popup', 'https://b.example/']);
        await ui.receive(['url', 1, 'https://a.example/moved']);
        assert.equal(await ui.page.inputValue('#bar'), 'https://b.example/');
        await ui.page.click('#bar');
        await ui.page.fill('#bar', 'typing');
        await ui.receive(['url', 2, 'https://b.example/moved']);
        assert.equal(await ui.page.inputValue('#bar'), 'typing');
        assert.deepEqual((await strip(ui.page)).map((s) => s.label), ['https://a.example/moved', 'https://b.example/moved']);
    });

    it('ignores reports for unknown tab ids', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const before = await strip(ui.page);
        const sent = await ui.during(() => ui.receiveAll([['url', 9, 'https://x.example/'], ['title', 9, 'X'], ['error', 9]]));
        assert.deepEqual(sent, []);
        assert.deepEqual(await strip(ui.page), before);
        assert.equal(await ui.page.textContent('#hint'), '');
    });

    it('title: labels the tab; a later go empties it', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['title', 1, 'Seite A']);
        assert.equal((await strip(ui.page))[0].label, 'Seite A');
        await typeEnter(ui.page, '#bar', 'b.example');
        assert.equal((await strip(ui.page))[0].label, 'https://b.example/');
    });

    it('popup: opens the normalised address or a search in a new current tab', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        assert.deepEqual(await ui.during(() => ui.receive(['popup', 'HTTPS://Pop.Example'])), ['show 2', 'focus', 'go 2 https://pop.example/']);
        const search = await ui.during(() => ui.receive(['popup', 'two words']));
        assert.deepEqual(search.slice(0, 2), ['show 3', 'focus']);
        assert.match(search[2].slice('go 3 '.length), SEARCH.DuckDuckGo);
        assert.ok(search[2].endsWith('?q=two%20words'));
        assert.deepEqual((await strip(ui.page)).map((s) => s.on), [false, false, true]);
    });

    it('error: shows the hint and keeps it', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const padding = () => ui.page.evaluate(() => getComputedStyle(document.getElementById('hint')).paddingTop);
        assert.equal(await padding(), '0px');
        await ui.receive(['error', 1]);
        assert.equal(await ui.page.textContent('#hint'), 'Seite konnte nicht geöffnet werden.');
        assert.equal(await padding(), '12px');
        await ui.receive(['key', 84]);
        await typeEnter(ui.page, '#bar', 'a.example');
        assert.equal(await ui.page.textContent('#hint'), 'Seite konnte nicht geöffnet werden.');
    });
});
