// Shortcuts: the page's window-wide key handler and the host's ["key", n] answers end in the
// same dispatcher, so every code is tried on both roads.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();

const setups = {
    empty: async () => {},
    address: async (ui) => {
        await typeEnter(ui.page, '#bar', 'a.example');
    },
    threeTabs: async (ui) => {
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receive(['popup', 'https://b.example/']);
    },
    closedOne: async (ui) => {
        await ui.receive(['popup', 'https://a.example/']);
        await ui.receive(['key', 87]);
    },
};

const state = (ui) => ui.page.evaluate(() => {
    const bar = document.getElementById('bar');
    return {
        panel: getComputedStyle(document.getElementById('panel')).display !== 'none' ? document.getElementById('heading').textContent : null,
        focus: document.activeElement?.id || null,
        selected: document.activeElement === bar && bar.selectionStart === 0 && bar.selectionEnd === bar.value.length,
    };
});

// Records, after the page's own handler, whether the default of the last key-down was suppressed.
const watchDefault = (ui) => ui.page.evaluate(() => {
    window.addEventListener('keydown', (e) => { window.__prevented = e.defaultPrevented; });
});

// [code, keys in the page, setup, messages, panel view afterwards (null: closed), focus check]
const shortcuts = [
    [74, 'Control+KeyJ', 'empty', ['downloads'], null],
    [72, 'Control+KeyH', 'empty', ['panel 340'], 'Verlauf'],
    [1000, 'Control+Shift+KeyT', 'empty', ['panel 340'], 'Verlauf'],
    [1000, 'Control+Shift+KeyT', 'closedOne', ['show 3', 'focus', 'go 3 https://a.example/'], null],
    [84, 'Control+KeyT', 'empty', ['show 2', 'focus'], null],
    [87, 'Control+KeyW', 'empty', ['close 1', 'show 2', 'focus'], null],
    [87, 'Control+KeyW', 'threeTabs', ['close 3', 'show 2'], null],
    [76, 'Control+KeyL', 'address', [], null, { focus: 'bar', selected: true }],
    [68, 'Control+KeyD', 'empty', ['panel 340'], 'Lesezeichen'],
    [68, 'Control+KeyD', 'address', ['save 0 [{"title":"","url":"https://a.example/"}]'], null],
    [9, 'Control+Tab', 'empty', ['show 1', 'focus'], null],
    [9, 'Control+Tab', 'threeTabs', ['show 1', 'focus'], null],
];

describe('shortcuts through the page key handler', () => {
    for (const [code, keys, setup, expected, panel, focus] of shortcuts) {
        it(`${keys} (${setup})`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await setups[setup](ui);
            await ui.page.focus('#query');
            await watchDefault(ui);
            assert.deepEqual(await ui.during(() => ui.page.keyboard.press(keys)), expected);
            assert.equal(await ui.page.evaluate(() => window.__prevented), true, 'default suppressed');
            const s = await state(ui);
            assert.equal(s.panel, panel);
            if (focus) assert.deepEqual({ focus: s.focus, selected: s.selected }, focus);
        });
    }

    // [keys, setup, messages]: Shift changes only T
    const shifted = [
        ['Control+Shift+KeyJ', 'empty', ['downloads']],
        ['Control+Shift+Tab', 'threeTabs', ['show 1', 'focus']],
        ['Control+Shift+KeyW', 'empty', ['close 1', 'show 2', 'focus']],
    ];
    for (const [keys, setup, expected] of shifted) {
        it(`${keys} acts as without Shift`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await setups[setup](ui);
            await ui.page.focus('#query');
            assert.deepEqual(await ui.during(() => ui.page.keyboard.press(keys)), expected);
        });
    }

    it('moves Ctrl+Tab to the right tab', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await setups.threeTabs(ui);
        await ui.page.locator('#tabs .tab').nth(1).click({ position: { x: 30, y: 10 } });
        assert.deepEqual(await ui.during(() => ui.page.keyboard.press('Control+Tab')), ['show 3']);
    });

    for (const keys of ['F5', 'Shift+F5', 'Control+KeyR', 'Control+Shift+KeyR']) {
        it(`${keys} posts reload only and leaves the panel open`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await typeEnter(ui.page, '#bar', 'a.example');
            await ui.page.click('nav [title="Menü"]');
            await ui.page.focus('#bar');
            await watchDefault(ui);
            assert.deepEqual(await ui.during(() => ui.page.keyboard.press(keys)), ['reload']);
            assert.equal(await ui.page.evaluate(() => window.__prevented), true);
            assert.equal((await state(ui)).panel, 'Veska');
        });
    }

    it('Escape closes an open panel and keeps the typed text', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.page.click('nav [title="Menü"]');
        await ui.page.fill('#bar', 'half typed');
        await watchDefault(ui);
        assert.deepEqual(await ui.during(() => ui.page.press('#bar', 'Escape')), ['panel 0']);
        assert.equal(await ui.page.evaluate(() => window.__prevented), false, 'default not suppressed');
        assert.equal(await ui.page.inputValue('#bar'), 'half typed');
    });

    it('Escape without panel puts the tab address back and leaves the address bar', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.page.fill('#bar', 'half typed');
        assert.deepEqual(await ui.during(() => ui.page.press('#bar', 'Escape')), []);
        assert.equal(await ui.page.inputValue('#bar'), 'https://a.example/');
        assert.notEqual((await state(ui)).focus, 'bar');
    });

    it('Enter opens the text of bar and query only', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.click('nav [title="Menü"]');
        await ui.clickText('#rows button', 'Verlauf');
        assert.deepEqual(await ui.during(() => typeEnter(ui.page, '#filter', 'a.example')), []);
        assert.deepEqual(await ui.during(() => typeEnter(ui.page, '#query', 'b.example')), ['panel 0', 'go 1 https://b.example/']);
        assert.deepEqual(await ui.during(() => typeEnter(ui.page, '#bar', 'c.example')), ['go 1 https://c.example/']);
    });

    it('leaves other keys alone', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await ui.page.focus('#query');
        await watchDefault(ui);
        for (const keys of ['Control+KeyA', 'KeyT', 'Alt+KeyT', 'Tab']) {
            assert.deepEqual(await ui.during(() => ui.page.keyboard.press(keys)), [], keys);
            assert.equal(await ui.page.evaluate(() => window.__prevented), false, keys);
        }
    });
});

describe('shortcuts through receive(["key", n])', () => {
    for (const [code, keys, setup, expected, panel, focus] of shortcuts) {
        it(`${code} (${keys}, ${setup})`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot();
            await setups[setup](ui);
            await ui.page.evaluate(() => document.activeElement?.blur());
            assert.deepEqual(await ui.during(() => ui.receive(['key', code])), expected);
            const s = await state(ui);
            assert.equal(s.panel, panel);
            if (focus) assert.deepEqual({ focus: s.focus, selected: s.selected }, focus);
        });
    }

    it('does nothing for other codes', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        for (const code of [0, 82, 116, 27, 13, 85, 999, 1001]) {
            assert.deepEqual(await ui.during(() => ui.receive(['key', code])), [], String(code));
        }
        assert.equal((await state(ui)).panel, null);
    });
});
