// Sessions: the setting "Beim Start" beside the prescribed settings, the last session's tabs
// at the next start, closed tabs that come back at their place with the history the host kept,
// and addresses other programs hand over (["open", address]).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, panelItems, strip, useBrowser } from './harness.mjs';

const browser = useBrowser();
const KEYS = ['theme', 'engine', 'eco', 'remember', 'showTime', 'short'];
const prefsOf = (messages) => messages.filter((m) => m.startsWith('prefs 0 ')).map((m) => JSON.parse(m.slice(8)));

// The "Beim Start" part of the settings panel: its heading and its choice list.
const startPart = (ui) => ui.page.evaluate(() => {
    const h = [...document.querySelectorAll('#panel h3')].find((e) => e.textContent === 'Beim Start');
    const s = h && h.nextElementSibling && h.nextElementSibling.querySelector('select');
    return s ? { value: s.value, options: [...s.options].map((o) => o.value + '=' + o.text), inRows: !!h.closest('#rows') } : null;
});

describe('"Beim Start"', () => {
    it('sits below the prescribed settings rows, offers the start page (default) or the last session', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('footer button');
        assert.deepEqual(await startPart(ui), { value: 'home', options: ['home=Startseite', 'session=Letzte Sitzung'], inRows: false });
        assert.equal((await panelItems(ui.page)).length, 10, 'the prescribed rows as they are');
        await ui.page.click('#panel button:has-text("Verlauf verwalten")');
        assert.equal(await startPart(ui), null, 'only in "Einstellungen"');
    });

    it('keeps the open tabs in the settings while "Letzte Sitzung" is chosen, with new keys only', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot({ prefs: '{"zoom":1}' });
        await ui.receive(['popup', 'https://a.example/']);
        await ui.page.click('footer button');
        const chosen = await ui.during(() => ui.page.selectOption('#panel > div:last-child select', 'session'));
        const stored = prefsOf(chosen).pop();
        assert.deepEqual(Object.keys(stored), [...KEYS, 'zoom', 'start', 'session']);
        assert.deepEqual([stored.start, stored.session], ['session', { tabs: ['https://a.example/'], current: 0 }]);
        // Every change of the strip's addresses is kept; a title alone is not.
        let sent = await ui.during(() => ui.receive(['popup', 'https://b.example/']));
        assert.deepEqual(prefsOf(sent).pop().session, { tabs: ['https://a.example/', 'https://b.example/'], current: 1 });
        sent = await ui.during(() => ui.receive(['title', 3, 'B']));
        assert.deepEqual(prefsOf(sent), []);
        sent = await ui.during(() => ui.receive(['key', 87]));
        assert.deepEqual(prefsOf(sent).pop().session, { tabs: ['https://a.example/'], current: 0 });
        // Back to the start page: the tabs are no longer kept.
        await ui.page.click('footer button');
        sent = await ui.during(() => ui.page.selectOption('#panel > div:last-child select', 'home'));
        const last = prefsOf(sent).pop();
        assert.deepEqual(Object.keys(last), [...KEYS, 'zoom', 'start']);
        assert.equal(last.start, 'home');
        assert.deepEqual(prefsOf(await ui.during(() => ui.receive(['popup', 'https://c.example/']))), []);
    });

    it('opens the last session\'s web addresses at the start, the first in the first tab, and picks the current one', async (t) => {
        const ui = await fresh(t, browser());
        const session = { tabs: ['https://a.example/', 'javascript:alert(1)', 'https://b.example/x', 'https://c.example/'], current: 1 };
        const sent = await ui.during(() => ui.receiveAll([['key', 76], ['prefs', JSON.stringify({ start: 'session', session })]]));
        assert.deepEqual(sent.filter((m) => m.startsWith('go ')), ['go 1 https://a.example/', 'go 2 https://b.example/x', 'go 3 https://c.example/']);
        assert.equal(sent.filter((m) => m.startsWith('show ')).pop(), 'show 2', 'the current tab is shown last');
        const s = await strip(ui.page);
        assert.deepEqual(s.map((x) => [x.label, x.on]), [['https://a.example/', false], ['https://b.example/x', true], ['https://c.example/', false]]);
    });

    it('starts with the start page as before when the setting is not chosen', async (t) => {
        const ui = await fresh(t, browser());
        const session = { tabs: ['https://a.example/'], current: 0 };
        await ui.boot({ prefs: JSON.stringify({ session }) });
        assert.deepEqual((await strip(ui.page)).map((x) => x.label), ['Neuer Tab']);
    });
});

describe('closed tabs', () => {
    // Three tabs with addresses; the middle one is closed.
    async function closeMiddle(ui) {
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receive(['popup', 'https://b.example/']);
        await ui.receive(['popup', 'https://c.example/']);
        const n = await ui.page.locator('#tabs .tab').count();
        await ui.page.locator('#tabs .tab').nth(n - 2).click({ position: { x: 30, y: 10 } });
        await ui.clear();
        await ui.receive(['key', 87]);
        const closed = Number((await ui.take()).find((m) => m.startsWith('close ')).split(' ')[1]);
        return closed;
    }

    it('come back at their place, with the history the host kept', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await closeMiddle(ui);
        await ui.receive(['kept', 3]);
        assert.deepEqual(await ui.during(() => ui.receive(['key', 1000])), ['show 5', 'focus', 'reopen 5 3 https://b.example/']);
        const s = await strip(ui.page);
        assert.deepEqual(s.map((x) => [x.label, x.on]),
            [['Neuer Tab', false], ['https://a.example/', false], ['https://b.example/', true], ['https://c.example/', false]]);
        assert.equal(await ui.page.inputValue('#bar'), 'https://b.example/');
    });

    it('come back at their place by address when the host kept no history', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await closeMiddle(ui);
        await ui.receive(['kept', 99]);  // another tab's
        assert.deepEqual(await ui.during(() => ui.receive(['key', 1000])), ['show 5', 'focus', 'go 5 https://b.example/']);
        assert.deepEqual((await strip(ui.page)).map((x) => x.label)[2], 'https://b.example/');
    });

    it('take the host\'s kept histories with them when the history is cleared', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await closeMiddle(ui);
        await ui.page.keyboard.press('Control+KeyH');
        await ui.clickText('#tools button', 'Verlauf löschen');
        assert.deepEqual(await ui.during(() => ui.clickText('#tools button', 'Wirklich löschen?')), ['history 0 []']);
        await ui.receive(['kept', await closeMiddle(ui)]);
        await ui.page.keyboard.press('Control+KeyH');
        await ui.clickText('#tools button', 'Verlauf löschen');
        assert.deepEqual(await ui.during(() => ui.clickText('#tools button', 'Wirklich löschen?')), ['forget', 'history 0 []']);
    });
});

describe('addresses from other programs', () => {
    it('go into the empty first tab, then into new tabs; anything but a web address is ignored', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        // [address handed over, messages]
        const steps = [
            ['file:///etc/passwd', []],
            ['javascript:alert(1)', []],
            ['<img src=x onerror=alert(1)>', []],
            ['https://a.example/', ['go 1 https://a.example/']],
            ['HTTP://B.example/x', ['show 2', 'focus', 'go 2 http://b.example/x']],
        ];
        for (const [address, messages] of steps)
            assert.deepEqual(await ui.during(() => ui.receive(['open', address])), messages, address);
        assert.deepEqual((await strip(ui.page)).map((x) => x.label), ['https://a.example/', 'http://b.example/x']);
    });
});
