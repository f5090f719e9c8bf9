// The page filter script (src/filter/filter.js) in headless Chromium: both pieces are run the way
// the host runs them, in the top-level document of pages served at the hosts they test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { ROOT, useBrowser } from './harness.mjs';

// The same split as src/filter/page_filter.cpp: each piece follows its marker line.
function pieces() {
    const text = readFileSync(resolve(ROOT, 'src/filter/filter.js'), 'utf8');
    const removalAt = text.indexOf('// --- removal call ---\n');
    const installerAt = text.indexOf('// --- installer ---\n');
    assert.ok(removalAt >= 0 && installerAt > removalAt, 'filter.js has both markers');
    return {
        removal: text.slice(removalAt + '// --- removal call ---\n'.length, installerAt).trim(),
        installer: text.slice(installerAt + '// --- installer ---\n'.length).trim(),
    };
}
const { removal, installer } = pieces();

const browser = useBrowser();

// Counts live interval timers and records the delays they were started with.
function countTimers() {
    const live = new Set();
    const delays = [];
    const start = window.setInterval;
    const stop = window.clearInterval;
    window.setInterval = function (...args) {
        const id = start.apply(this, args);
        live.add(id);
        delays.push(args[1]);
        return id;
    };
    window.clearInterval = function (id) {
        live.delete(id);
        return stop.call(this, id);
    };
    Object.defineProperty(window, '__timers', { value: { live, delays } });
}

const T0 = 10_000;

// Opens url with body as its document, every other request answered empty. The clock is
// Playwright's fake clock, so the watcher's interval and performance.now() move only on demand.
async function open(t, url, body) {
    const context = await browser().newContext();
    t.after(() => context.close());
    await context.route('**/*', (route) =>
        route.fulfill({
            status: 200,
            contentType: 'text/html',
            body: route.request().url() === new URL(url).href ? body : '',
        }),
    );
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error?.message ?? error)));
    await page.clock.install({ time: 0 });
    await page.addInitScript(countTimers);
    await page.goto(url);
    // From here on time stands still between the test's own steps.
    await page.clock.pauseAt(T0);
    return { page, errors };
}

const install = (page) => page.evaluate(installer);
const remove = (page) => page.evaluate(removal);
const addedStyles = (page) =>
    page.evaluate(() =>
        [...document.querySelectorAll('style')].filter((s) => s.textContent.includes('display:none')),
    );
const state = (page) =>
    page.evaluate(() => ({
        styles: [...document.querySelectorAll('style')].filter((s) =>
            s.textContent.includes('display:none!important'),
        ).length,
        rules: [...document.styleSheets].reduce((n, sheet) => n + sheet.cssRules.length, 0),
        timers: window.__timers.live.size,
        delays: window.__timers.delays.slice(),
        key: typeof window[Symbol.for('veska.content.filter')],
    }));

const adFixture = `<!doctype html><html><head><title>x</title></head><body>
<ins class="adsbygoogle" id="ins"></ins>
<iframe id="gframe" src="https://tpc.googlesyndication.com/safeframe/1-0-40/html/container.html"></iframe>
<div id="div-gpt-ad-123"></div><div data-ad-slot="1" data-ad-client="c" id="slot"></div>
<div class="werbung-container" id="werbung"></div><div aria-label="Werbung" id="label"></div>
<div id="ad-top"></div><div class="content" id="content">Text</div>
<ytd-ad-slot-renderer id="ytslot"></ytd-ad-slot-renderer>
<ytd-rich-item-renderer id="rich"><ytd-ad-slot-renderer></ytd-ad-slot-renderer></ytd-rich-item-renderer>
<ytd-rich-item-renderer id="plainrich"></ytd-rich-item-renderer>
</body></html>`;

const displayOf = (page, ids) =>
    page.evaluate(
        (list) => Object.fromEntries(list.map((id) => [id, getComputedStyle(document.getElementById(id)).display])),
        ids,
    );

test('the installer hides generic ads on any page and YouTube ads only on YouTube', async (t) => {
    const ids = ['ins', 'gframe', 'div-gpt-ad-123', 'slot', 'werbung', 'label', 'ad-top', 'content', 'ytslot', 'rich', 'plainrich'];
    const site = await open(t, 'https://news.example.com/', adFixture);
    await install(site.page);
    const shown = await displayOf(site.page, ids);
    for (const id of ['ins', 'gframe', 'div-gpt-ad-123', 'slot', 'werbung', 'label', 'ad-top']) {
        assert.equal(shown[id], 'none', id);
    }
    assert.notEqual(shown.content, 'none');
    assert.notEqual(shown.ytslot, 'none', 'the YouTube rule stays off elsewhere');
    assert.equal((await state(site.page)).rules, 1);
    assert.equal((await state(site.page)).timers, 0, 'no watcher outside YouTube');

    const youtube = await open(t, 'https://www.youtube.com/', adFixture);
    await install(youtube.page);
    const hidden = await displayOf(youtube.page, ids);
    assert.equal(hidden.ytslot, 'none');
    assert.equal(hidden.rich, 'none');
    assert.notEqual(hidden.plainrich, 'none');
    assert.equal(hidden.ins, 'none');
    const after = await state(youtube.page);
    assert.equal(after.rules, 2);
    assert.deepEqual(after.delays, [450]);
    assert.deepEqual([...site.errors, ...youtube.errors], []);
});

test('the style is the last child of the head and the selectors keep their order', async (t) => {
    const { page } = await open(t, 'https://example.com/', adFixture);
    await install(page);
    const [generic] = await page.evaluate(() => {
        const style = document.head.lastElementChild;
        return [style.tagName === 'STYLE' ? style.sheet.cssRules[0].selectorText : null];
    });
    assert.ok(generic, 'head ends with the added style');
    const selectors = generic.split(/,\s*/);
    assert.equal(selectors.length, 35);
    assert.equal(selectors[0], 'ins.adsbygoogle');
    assert.equal(selectors[1], 'iframe[src*="//tpc.googlesyndication.com/"]');
    assert.equal(selectors[34], '[aria-label="Werbung"]');
});

test('which hosts count as YouTube pages', async (t) => {
    for (const [url, youtube] of [
        ['https://youtube.com/', true],
        ['https://m.youtube.com/watch?v=1', true],
        ['https://youtube-nocookie.com/embed/x', true], // the bare embed domain counts here
        ['https://www.youtube-nocookie.com/embed/x', true],
        ['https://notyoutube.com/', false],
        ['https://youtube.com.example.org/', false],
        // The root's trailing dot names the same host; a second one makes another name.
        ['https://youtube.com./', true],
        ['https://www.youtube.com./watch?v=1', true],
        ['https://m.youtube.com%2E/', true],
        ['https://youtube-nocookie.com./embed/x', true],
        ['https://youtube.com../', false],
        ['https://www.youtube-nocookie.com../embed/x', false],
        ['https://notyoutube.com./', false],
        ['https://youtube.com.example.org./', false],
    ]) {
        const { page } = await open(t, url, '<!doctype html><p>x');
        await install(page);
        const now = await state(page);
        assert.equal(now.rules, youtube ? 2 : 1, url);
        assert.equal(now.timers, youtube ? 1 : 0, url);
    }
});

test('installing twice leaves one style and one timer; removal undoes it; reinstall works', async (t) => {
    const { page, errors } = await open(t, 'https://www.youtube.com/watch?v=1', adFixture);
    await install(page);
    await install(page);
    assert.deepEqual(await state(page), { styles: 1, rules: 2, timers: 1, delays: [450], key: 'function' });

    await remove(page);
    const removed = await state(page);
    assert.equal(removed.styles, 0);
    assert.equal(removed.timers, 0);
    assert.equal(removed.key, 'undefined');
    assert.equal(await page.evaluate(() => Symbol.for('veska.content.filter') in window), false);
    assert.notEqual((await displayOf(page, ['ins'])).ins, 'none');

    await install(page);
    const again = await state(page);
    assert.equal(again.styles, 1);
    assert.equal(again.timers, 1);
    assert.deepEqual(errors, []);
});

test('the removal call where nothing was installed is silent', async (t) => {
    const { page, errors } = await open(t, 'https://example.com/', adFixture);
    assert.equal(await remove(page), undefined);
    await remove(page);
    assert.equal((await state(page)).styles, 0);
    assert.deepEqual(errors, []);
});

test('without a head the style goes under the root; without a root nothing happens', async (t) => {
    const { page } = await open(t, 'https://example.com/', adFixture);
    await page.evaluate(() => document.head.remove());
    await install(page);
    assert.equal(
        await page.evaluate(() => document.documentElement.lastElementChild.tagName),
        'STYLE',
    );

    const bare = await open(t, 'https://www.youtube.com/', adFixture);
    await bare.page.evaluate(() => document.documentElement.remove());
    await install(bare.page);
    const now = await bare.page.evaluate(() => ({
        root: document.documentElement,
        key: Symbol.for('veska.content.filter') in window,
        timers: window.__timers.live.size,
    }));
    assert.deepEqual(now, { root: null, key: false, timers: 0 });
    assert.deepEqual(bare.errors, []);
});

test('frames inside the page get neither the style nor the watcher', async (t) => {
    const { page } = await open(
        t,
        'https://www.youtube.com/',
        `<!doctype html><head></head><body><iframe id="f" srcdoc="<div class='ad-banner' id='b'></div>"></iframe>`,
    );
    await page.waitForFunction(() => document.getElementById('f').contentDocument?.getElementById('b'));
    await install(page);
    const frame = await page.evaluate(() => {
        const w = document.getElementById('f').contentWindow;
        return {
            styles: w.document.querySelectorAll('style').length,
            key: Symbol.for('veska.content.filter') in w,
            display: w.getComputedStyle(w.document.getElementById('b')).display,
        };
    });
    assert.deepEqual(frame, { styles: 0, key: false, display: 'block' });
});

// --- the video-ad watcher -----------------------------------------------------------------------

// A player as YouTube's page builds it, with a video whose media state the test sets.
const playerFixture = `<!doctype html><html><head></head><body>
<div id="movie_player" class="html5-video-player">
  <video class="html5-main-video"></video>
  <div class="ytp-ad-text">Werbung</div>
</div></body></html>`;

// Fakes the media state of the player's video; seeks are recorded in window.__seeks.
function fakeVideo(page, media) {
    return page.evaluate((m) => {
        const video = document.querySelector('video.html5-main-video');
        window.__seeks = [];
        let now = m.currentTime;
        const fixed = (value) => ({ configurable: true, get: () => value });
        Object.defineProperty(video, 'duration', fixed(m.duration));
        Object.defineProperty(video, 'paused', fixed(m.paused ?? false));
        Object.defineProperty(video, 'ended', fixed(m.ended ?? false));
        Object.defineProperty(video, 'readyState', fixed(m.readyState ?? 4));
        Object.defineProperty(video, 'seekable', fixed({
            length: m.seekableEnd === undefined ? 0 : 1,
            start: () => 0,
            end: () => m.seekableEnd,
        }));
        Object.defineProperty(video, 'currentTime', {
            configurable: true,
            get: () => now,
            set: (value) => {
                if (m.throwOnSeek) throw new DOMException('refused', 'InvalidStateError');
                window.__seeks.push(value);
                now = value;
            },
        });
    }, media);
}

const showAd = (page) =>
    page.evaluate(() => document.getElementById('movie_player').classList.add('ad-showing'));
// Lets mutation-observer callbacks run (the fake clock stands still, so no timeouts).
const settle = (page) => page.evaluate(() => new Promise((r) => queueMicrotask(r)));
const seeks = (page) => page.evaluate(() => window.__seeks);

async function watchedPlayer(t, media) {
    const opened = await open(t, 'https://www.youtube.com/watch?v=1', playerFixture);
    await fakeVideo(opened.page, media);
    await install(opened.page);
    return opened;
}

test('a short playing ad with a marker is jumped to 0.1 s before its end', async (t) => {
    const { page, errors } = await watchedPlayer(t, { duration: 30, currentTime: 3, seekableEnd: 30 });
    assert.deepEqual(await seeks(page), [], 'nothing happens before the ad shows');
    await showAd(page); // the class change wakes the watcher at once
    await settle(page);
    assert.deepEqual(await seeks(page), [29.9]);
    assert.deepEqual(errors, []);
});

test('ads that must not be jumped', async (t) => {
    const cases = [
        ['200 s ad', { duration: 200, currentTime: 1, seekableEnd: 200 }],
        ['0.2 s left', { duration: 30, currentTime: 29.8, seekableEnd: 30 }],
        ['paused', { duration: 30, currentTime: 1, seekableEnd: 30, paused: true }],
        ['ended', { duration: 30, currentTime: 30, seekableEnd: 30, ended: true }],
        ['not ready', { duration: 30, currentTime: 1, seekableEnd: 30, readyState: 1 }],
        ['live duration', { duration: Infinity, currentTime: 1, seekableEnd: 30 }],
        ['nothing seekable', { duration: 30, currentTime: 1 }],
        ['seekable range short of the end', { duration: 30, currentTime: 1, seekableEnd: 29.8 }],
    ];
    for (const [name, media] of cases) {
        const { page } = await watchedPlayer(t, media);
        await showAd(page);
        await page.clock.runFor(1000);
        assert.deepEqual(await seeks(page), [], name);
    }
    // Within the tolerance the jump happens.
    const { page } = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 29.86 });
    await showAd(page);
    await page.clock.runFor(500);
    assert.deepEqual(await seeks(page), [29.9]);
});

test('no marker, no jump; a refused seek is swallowed', async (t) => {
    const unmarked = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 30 });
    await unmarked.page.evaluate(() => document.querySelector('.ytp-ad-text').remove());
    await showAd(unmarked.page);
    await unmarked.page.clock.runFor(1000);
    assert.deepEqual(await seeks(unmarked.page), []);

    const refused = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 30, throwOnSeek: true });
    await showAd(refused.page);
    await refused.page.clock.runFor(1000);
    assert.deepEqual(refused.errors, []);
});

// Adds a skip button to the player; its clicks are recorded with the fake clock's time.
function addButton(page, { id, className = 'ytp-skip-ad-button', style = '', disabled = false }) {
    return page.evaluate(
        ({ id, className, style, disabled }) => {
            window.__clicks ??= [];
            const button = document.createElement('button');
            button.id = id;
            button.className = className;
            button.textContent = 'Überspringen';
            button.style.cssText = style;
            button.disabled = disabled;
            button.addEventListener('click', () => window.__clicks.push([id, performance.now()]));
            document.getElementById('movie_player').append(button);
        },
        { id, className, style, disabled },
    );
}
const clicks = (page) => page.evaluate(() => window.__clicks ?? []);

test('a visible skip button is clicked at once and then at most once per 1000 ms', async (t) => {
    const { page } = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 30 });
    await addButton(page, { id: 'one' });
    await showAd(page);
    await settle(page);
    assert.deepEqual(await clicks(page), [['one', T0]]);
    assert.deepEqual(await seeks(page), [], 'no jump while a skip button is visible');

    // Ticks at 450 and 900 ms are within the gap; 1350 ms is past it.
    await page.clock.runFor(1000);
    assert.equal((await clicks(page)).length, 1);
    await page.clock.runFor(400);
    assert.deepEqual((await clicks(page)).map(([id]) => id), ['one', 'one']);
    const [, second] = (await clicks(page))[1];
    assert.equal(second, T0 + 1350);
});

test('exactly 1000 ms after a click is not enough for the same button', async (t) => {
    const { page } = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 30 });
    await addButton(page, { id: 'one' });
    await showAd(page); // click at T0
    await page.clock.runFor(999);
    // A class change at exactly 1000 ms wakes the watcher: still within the gap.
    await page.clock.runFor(1);
    await page.evaluate(() => document.getElementById('movie_player').classList.add('playing-mode'));
    await settle(page);
    assert.equal((await clicks(page)).length, 1);
});

test('a different skip button is clicked at once', async (t) => {
    const { page } = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 30 });
    await addButton(page, { id: 'one' });
    await showAd(page);
    await page.clock.runFor(100);
    await page.evaluate(() => document.getElementById('one').remove());
    await addButton(page, { id: 'two', className: 'ytp-ad-skip-button-modern' });
    await page.clock.runFor(400); // the tick at 450 ms
    assert.deepEqual((await clicks(page)).map(([id, at]) => [id, at]), [['one', T0], ['two', T0 + 450]]);
});

test('hidden or disabled skip buttons are not clicked and the jump is tried instead', async (t) => {
    for (const button of [
        { id: 'gone', style: 'display:none' },
        { id: 'invisible', style: 'visibility:hidden' },
        { id: 'disabled', disabled: true },
    ]) {
        const { page } = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 30 });
        await addButton(page, button);
        await showAd(page);
        await page.clock.runFor(500);
        assert.deepEqual(await clicks(page), [], button.id);
        assert.deepEqual(await seeks(page), [29.9], button.id);
    }
});

test('the watcher follows a replaced player and stops with the removal call', async (t) => {
    const { page } = await watchedPlayer(t, { duration: 30, currentTime: 1, seekableEnd: 30 });
    await page.evaluate(() => {
        const old = document.getElementById('movie_player');
        const fresh = old.cloneNode(true);
        fresh.id = '';
        old.replaceWith(fresh);
        fresh.id = 'movie_player';
    });
    await page.clock.runFor(450); // the tick finds the new player and observes it
    const before = await page.evaluate(() => window.__seeks.length);
    assert.equal(before, 0);

    await remove(page);
    await addButton(page, { id: 'late' });
    await showAd(page);
    await page.clock.runFor(2000);
    assert.deepEqual(await clicks(page), []);
});
