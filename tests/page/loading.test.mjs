// A tab's load and its site's icon: the stop button and the progress line while the current tab
// loads, the ring in the strip entry of every loading tab, icons drawn only from PNG data: values,
// and Alt+Left / Alt+Right stepping through the current tab's history from the chrome.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, strip, typeEnter, useBrowser } from './harness.mjs';

const browser = useBrowser();
const PREFIX = 'data:image/png;base64,';

// What the toolbar and the strip show of loads: which of reload and stop is seen, the progress
// line's share of the toolbar's width (null while hidden), and per tab whether it shows its ring,
// its site's icon or the mark.
function loadView(page) {
    return page.evaluate(() => {
        const seen = (e) => !!e && getComputedStyle(e).display !== 'none';
        const reload = document.querySelector('nav [title="Aktualisieren"]');
        const stop = document.querySelector('nav [title="Laden abbrechen"]');
        const line = document.getElementById('progress');
        const nav = document.querySelector('nav').getBoundingClientRect();
        const box = line.getBoundingClientRect();
        return {
            reload: seen(reload),
            stop: seen(stop),
            line: seen(line) ? Math.round((box.width / nav.width) * 100) : null,
            lineUnderToolbar: !seen(line) || (box.bottom === nav.bottom && box.height <= 3),
            tabs: [...document.querySelectorAll('#tabs .tab')].map((tab) => {
                const ring = tab.classList.contains('loading') && getComputedStyle(tab, '::before').animationName !== 'none';
                const icon = [...tab.querySelectorAll('canvas')].filter(seen).length;
                const mark = getComputedStyle(tab, '::before').display !== 'none' && !ring;
                return ring ? 'ring' : icon ? 'icon' : mark ? 'mark' : 'nothing';
            }),
        };
    });
}

// A PNG of one colour as the host sends it, made by the browser's own encoder.
function png(page, colour, size = 16) {
    return page.evaluate(([c, n]) => {
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = n;
        const g = canvas.getContext('2d');
        g.fillStyle = c;
        g.fillRect(0, 0, n, n);
        return canvas.toDataURL('image/png');
    }, [colour, size]);
}

// The colour in the middle of a tab's icon, or null when it shows none.
function iconColour(page, index) {
    return page.evaluate((i) => {
        const c = document.querySelectorAll('#tabs .tab')[i]?.querySelector('canvas');
        if (!c) return null;
        return [...c.getContext('2d').getImageData(16, 16, 1, 1).data];
    }, index);
}

// Waits for the page's asynchronous decoding of an icon: until the tab shows one, or a frame
// passed after every decode the page started has settled.
async function settled(page) {
    await page.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => done()), 50)));
}

describe('loading', () => {
    it('turns reload into stop and runs the line while the current tab loads', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        assert.deepEqual(await loadView(ui.page), { reload: true, stop: false, line: null, lineUnderToolbar: true, tabs: ['mark'] });
        await ui.receive(['load', 1, 0]);
        const started = await loadView(ui.page);
        assert.deepEqual({ ...started, line: started.line > 0 && started.line <= 3 }, { reload: false, stop: true, line: true, lineUnderToolbar: true, tabs: ['ring'] });
        await ui.receive(['load', 1, 55]);
        await ui.page.waitForFunction(() => Math.round(document.getElementById('progress').getBoundingClientRect().width / document.querySelector('nav').getBoundingClientRect().width * 100) === 55);
        const stop = await ui.page.evaluate(() => {
            const b = document.querySelector('nav [title="Laden abbrechen"]');
            const svg = b.querySelector('svg');
            return { count: document.querySelectorAll('nav [title="Laden abbrechen"]').length, d: svg?.querySelector('path')?.getAttribute('d'), size: [svg?.getBoundingClientRect().width, svg?.getBoundingClientRect().height],
                left: b.getBoundingClientRect().left, text: b.textContent };
        });
        assert.deepEqual(stop, { count: 1, d: 'M6 6l12 12M18 6 6 18', size: [17, 17], left: stop.left, text: '' });
        assert.deepEqual(await ui.during(() => ui.page.click('nav [title="Laden abbrechen"]')), ['stop']);
        await ui.receive(['load', 1, 'done']);
        assert.deepEqual(await loadView(ui.page), { reload: true, stop: false, line: null, lineUnderToolbar: true, tabs: ['mark'] });
        // The reload button is back where the stop button was, and does what it did.
        const reloadLeft = await ui.page.evaluate(() => document.querySelector('nav [title="Aktualisieren"]').getBoundingClientRect().left);
        assert.equal(reloadLeft, stop.left);
        assert.deepEqual(await ui.during(() => ui.page.click('nav [title="Aktualisieren"]')), ['reload']);
    });

    it('shows every loading tab in the strip and the toolbar for the current one only', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['popup', 'https://b.example/']);
        await ui.receive(['load', 1, 30]);
        assert.deepEqual(await loadView(ui.page), { reload: true, stop: false, line: null, lineUnderToolbar: true, tabs: ['ring', 'mark'] });
        await ui.page.locator('#tabs .tab').nth(0).click({ position: { x: 40, y: 10 } });
        const first = await loadView(ui.page);
        assert.deepEqual([first.stop, first.line, first.tabs], [true, 30, ['ring', 'mark']]);
        await ui.receive(['load', 2, 10]);
        await ui.receive(['load', 1, 'done']);
        assert.deepEqual(await loadView(ui.page), { reload: true, stop: false, line: null, lineUnderToolbar: true, tabs: ['mark', 'ring'] });
        // A closed tab's late report and a tab the page never made change nothing.
        await ui.page.locator('#tabs .tab').nth(1).locator('button').click();
        await ui.receiveAll([['load', 2, 50], ['load', 9, 20], ['load', 0, 20]]);
        assert.deepEqual(await loadView(ui.page), { reload: true, stop: false, line: null, lineUnderToolbar: true, tabs: ['mark'] });
    });

    it('takes a whole percent from 0 to 100 or "done" and nothing else', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        for (const value of ['50', 101, -1, 0.5, null, undefined, true, [], {}, 'Done']) {
            await ui.receive(['load', 1, value]);
            assert.deepEqual((await loadView(ui.page)).tabs, ['mark'], JSON.stringify(value));
        }
        await ui.receive(['load', 1, 100]);
        assert.equal((await loadView(ui.page)).line, 100);
        for (const value of ['50', 0.5, 'Done']) await ui.receive(['load', 1, value]);
        assert.deepEqual((await loadView(ui.page)).tabs, ['ring']);
        assert.deepEqual(await ui.messages(), ['go 1 https://a.example/']);
    });
});

describe('site icons', () => {
    it('draws a PNG icon in place of the mark and the mark again without one', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.receive(['popup', 'https://b.example/']);
        const red = await png(ui.page, '#ff0000'), blue = await png(ui.page, '#0000ff', 64);
        await ui.receive(['icon', 1, red]);
        await ui.page.waitForFunction(() => document.querySelector('#tabs .tab canvas'));
        assert.deepEqual((await loadView(ui.page)).tabs, ['icon', 'mark']);
        assert.deepEqual(await iconColour(ui.page, 0), [255, 0, 0, 255]);
        const size = await ui.page.evaluate(() => {
            const r = document.querySelector('#tabs .tab canvas').getBoundingClientRect();
            return [r.width, r.height];
        });
        assert.deepEqual(size, [16, 16]);
        // A newer icon replaces it; a title change keeps it; loading shows the ring over it.
        await ui.receive(['icon', 1, blue]);
        await ui.page.waitForFunction(() => {
            const c = document.querySelector('#tabs .tab canvas');
            return c && c.getContext('2d').getImageData(16, 16, 1, 1).data[2] === 255;
        });
        await ui.receive(['title', 1, 'Seite A']);
        assert.deepEqual(await iconColour(ui.page, 0), [0, 0, 255, 255]);
        await ui.receive(['load', 1, 20]);
        assert.deepEqual((await loadView(ui.page)).tabs, ['ring', 'mark']);
        await ui.receive(['load', 1, 'done']);
        assert.deepEqual((await loadView(ui.page)).tabs, ['icon', 'mark']);
        await ui.receive(['icon', 1, '']);
        assert.deepEqual((await loadView(ui.page)).tabs, ['mark', 'mark']);
        assert.deepEqual((await strip(ui.page)).map((s) => s.label), ['Seite A', 'https://b.example/']);
    });

    it('draws nothing but a PNG from a data:image/png;base64 value and never inserts markup', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        const red = await png(ui.page, '#ff0000');
        const svg = 'data:image/svg+xml;base64,' + Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><rect width="16" height="16" fill="red"/></svg>').toString('base64');
        const gif = PREFIX + 'R0lGODlhAQABAIAAAP8AAP///yH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==';
        const values = [
            red.replace('data:image/png', 'data:image/jpeg'),
            svg,
            PREFIX.replace('base64,', 'base64,') + 'AAAA<img src=x onerror="window.__hit=1">',
            '<img src=x onerror="window.__hit=1">',
            'javascript:window.__hit=1',
            'https://evil.example/icon.png',
            ' ' + red,
            red.toUpperCase(),
            gif,
            PREFIX + '%%%',
            PREFIX,
            PREFIX + 'iVBORw0KGgo=',  // the signature alone decodes to no image
            42,
            null,
            ['x'],
            { toString: () => red },
        ];
        for (const value of values) {
            await ui.receive(['icon', 1, value]);
            await settled(ui.page);
            const state = await ui.page.evaluate(() => ({
                canvases: document.querySelectorAll('#tabs canvas').length,
                images: document.querySelectorAll('img, image, object, embed, iframe').length,
                hit: window.__hit ?? 0,
                children: [...document.querySelector('#tabs .tab').children].map((c) => c.tagName),
            }));
            assert.deepEqual(state, { canvases: 0, images: 0, hit: 0, children: ['SPAN', 'BUTTON'] }, JSON.stringify(value).slice(0, 80));
            assert.deepEqual((await loadView(ui.page)).tabs, ['mark']);
        }
        // An icon for a tab the page does not have is dropped.
        await ui.receiveAll([['icon', 9, red], ['icon', 0, red]]);
        await settled(ui.page);
        assert.equal(await ui.page.evaluate(() => document.querySelectorAll('#tabs canvas').length), 0);
        assert.equal((await strip(ui.page))[0].label, 'https://a.example/');
    });

    it('keeps the newest icon when an older one decodes later', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        const red = await png(ui.page, '#ff0000', 256), green = await png(ui.page, '#00ff00', 16);
        await ui.receiveAll([['icon', 1, red], ['icon', 1, green]]);
        await ui.page.waitForFunction(() => document.querySelector('#tabs .tab canvas'));
        await settled(ui.page);
        assert.deepEqual(await iconColour(ui.page, 0), [0, 255, 0, 255]);
    });
});

describe('history keys in the chrome', () => {
    it('Alt+Left and Alt+Right post back and forward, in the address bar and elsewhere', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        await typeEnter(ui.page, '#bar', 'a.example');
        await ui.page.focus('#bar');
        await ui.page.fill('#bar', 'getippt');
        assert.deepEqual(await ui.during(() => ui.page.keyboard.press('Alt+ArrowLeft')), ['back']);
        assert.deepEqual(await ui.during(() => ui.page.keyboard.press('Alt+ArrowRight')), ['forward']);
        // The typed text and its caret stay as they were.
        assert.deepEqual(await ui.page.evaluate(() => [document.activeElement.id, dom.bar.value]), ['bar', 'getippt']);
        await ui.page.evaluate(() => dom.bar.blur());
        assert.deepEqual(await ui.during(() => ui.page.keyboard.press('Alt+ArrowLeft')), ['back']);
        // The arrows alone, and with Ctrl, are no history keys.
        for (const keys of ['ArrowLeft', 'ArrowRight', 'Control+Alt+ArrowLeft', 'Shift+ArrowRight']) {
            assert.deepEqual(await ui.during(() => ui.page.keyboard.press(keys)), [], keys);
        }
    });
});
