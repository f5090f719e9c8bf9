// Drives the UI page in headless Chromium the way the host does: the page is loaded from its
// exact bytes as a data: URL, `window.ipc` is a recording stand-in installed before the page's
// script runs, and host answers are delivered through `receive([...])`. The page is joined from
// its parts in src/ui/page/ by the build's own joiner (cmake/join_page.cmake), so the tests need
// no C++ build and see the bytes the program embeds.
import { after, before } from 'node:test';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// VESKA_UI_PAGE points the tests at another copy of the joined page (for trying out changes);
// otherwise the parts are joined into a folder of this process's own, removed at its exit.
const joinedDir = process.env.VESKA_UI_PAGE ? null : mkdtempSync(join(tmpdir(), 'veska-page-'));
if (joinedDir) process.on('exit', () => rmSync(joinedDir, { recursive: true, force: true }));
export const PAGE_PATH = joinedDir ? join(joinedDir, 'page.html') : resolve(process.env.VESKA_UI_PAGE);
export const VIEWPORT = Object.freeze({ width: 1200, height: 820 });

export function chromiumPath() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    try {
        const found = execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
        if (found) return found;
    } catch {
        // not on PATH: fall back to Debian's location
    }
    return '/usr/bin/chromium';
}

// Joins the parts once per process (env CMAKE picks the cmake program).
function joinPage() {
    const args = [`-DIN=${resolve(ROOT, 'src/ui/page/page.html')}`, `-DOUT=${PAGE_PATH}`, '-P', resolve(ROOT, 'cmake/join_page.cmake')];
    try {
        execFileSync(process.env.CMAKE || 'cmake', args, { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
    } catch (error) {
        throw new Error(`joining the UI page failed: ${error.stderr?.trim() || error.message}`);
    }
}

export function pageBytes() {
    if (joinedDir && !existsSync(PAGE_PATH)) joinPage();
    if (!existsSync(PAGE_PATH)) throw new Error(`${PAGE_PATH} does not exist yet`);
    return readFileSync(PAGE_PATH);
}

export function pageUrl(bytes = pageBytes()) {
    return 'data:text/html;charset=utf-8;base64,' + Buffer.from(bytes).toString('base64');
}

export function launchBrowser() {
    return chromium.launch({ executablePath: chromiumPath(), headless: true });
}

// Registers before/after hooks that share one browser across the calling test file.
export function useBrowser() {
    let browser;
    before(async () => {
        browser = await launchBrowser();
    });
    after(async () => {
        await browser?.close();
    });
    return () => browser;
}

// Runs before any script of the page: records every posted message in order.
function installIpc() {
    const posted = [];
    Object.defineProperty(window, '__posted', { value: posted });
    window.ipc = Object.freeze({
        postMessage(message) {
            posted.push(message);
        },
    });
}

export class UiPage {
    constructor(context, page) {
        this.context = context;
        this.page = page;
        this.errors = [];
        page.on('pageerror', (error) => this.errors.push(String(error?.message ?? error)));
    }

    // Every message posted so far, in order.
    messages() {
        return this.page.evaluate(() => window.__posted.slice());
    }

    clear() {
        return this.page.evaluate(() => {
            window.__posted.length = 0;
        });
    }

    // The messages posted so far; the record is emptied afterwards.
    async take() {
        return this.page.evaluate(() => window.__posted.splice(0));
    }

    // One page call exactly as the host makes it: "receive(" + compact JSON + ")".
    receive(call) {
        return this.page.evaluate(`receive(${JSON.stringify(call)})`);
    }

    // Several page calls in one round trip, each its own receive(...) statement.
    receiveAll(calls) {
        return this.page.evaluate(calls.map((c) => `receive(${JSON.stringify(c)});`).join('\n'));
    }

    // The host's answers to the start-up messages: ["key", 76] for `focus`, then the
    // three answers to `ready`. The recorded messages are cleared afterwards.
    async boot({ prefs = '{}', enabled = true, history = '[]', marks = '[]' } = {}) {
        await this.receiveAll([['key', 76], ['prefs', prefs], ['init', enabled, history], ['marks', marks]]);
        await this.clear();
    }

    // Resolves after the animation frame in which the page paints its landscape.
    frames(n = 2) {
        return this.page.evaluate(
            (count) =>
                new Promise((done) => {
                    const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : done());
                    step(count);
                }),
            n,
        );
    }

    // Clicks the element of `selector` whose trimmed text is exactly `text`
    // (no white-space folding, so ideographic spaces count).
    async clickText(selector, text) {
        const all = this.page.locator(selector);
        const texts = await all.evaluateAll((els) => els.map((e) => e.textContent.trim()));
        const at = texts.indexOf(text);
        if (at < 0) throw new Error(`no ${selector} with text ${JSON.stringify(text)} among ${JSON.stringify(texts)}`);
        await all.nth(at).click();
    }

    // Messages posted by `action`, which starts from an empty record.
    async during(action) {
        await this.clear();
        await action();
        return this.take();
    }

    close() {
        return this.context.close();
    }
}

// Holds back the page's animation frames until window.__releaseFrames() is called.
function holdFrames() {
    const queue = [];
    const real = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => queue.push(callback);
    window.__releaseFrames = () => {
        window.requestAnimationFrame = real;
        for (const callback of queue.splice(0)) real(callback);
    };
}

// Opens the page in a fresh context. `time` (ms since 1970) installs a controllable clock;
// `frames: false` holds back animation frames (see holdFrames); `init: [script, arg]` runs one
// more script before the page's own, after the ipc stand-in.
export async function openPage(browser, { viewport = VIEWPORT, time, bytes, frames = true, init } = {}) {
    const context = await browser.newContext({
        viewport,
        deviceScaleFactor: 1,
        locale: 'de-DE',
        timezoneId: 'Europe/Berlin',
    });
    await context.addInitScript(installIpc);
    if (!frames) await context.addInitScript(holdFrames);
    if (init) await context.addInitScript(...init);
    const page = await context.newPage();
    const ui = new UiPage(context, page);
    if (time !== undefined) await page.clock.install({ time });
    await page.goto(pageUrl(bytes), { waitUntil: 'load' });
    return ui;
}

// Opens a page for one test and closes it after the test; a script error in the page
// (an exception thrown by a handler) fails the test.
export async function fresh(t, browser, options) {
    const ui = await openPage(browser, options);
    t.after(async () => {
        const errors = ui.errors.slice();
        await ui.close();
        if (errors.length) throw new Error('script errors in the page: ' + errors.join(' | '));
    });
    return ui;
}

// Texts of the panel's content in document order, one entry per meaningful element:
// "h3 …", "p …", "button …" (with ".class" marks), "input <placeholder>", "select value [v=label …]",
// "cut …" for a non-button text of class cut. Other elements are only descended into.
export function panelItems(page) {
    return page.evaluate(() => {
        const out = [];
        const walk = (el) => {
            for (const c of el.children) {
                const text = c.textContent.trim();
                const marks = ['switch', 'on', 'accent', 'cut'].filter((k) => c.classList.contains(k));
                const tag = c.tagName;
                if (tag === 'H3') out.push('h3 ' + text);
                else if (tag === 'P') out.push('p ' + text);
                else if (tag === 'BUTTON') out.push('button' + marks.map((m) => '.' + m).join('') + ' ' + text);
                else if (tag === 'INPUT') out.push('input ' + (c.placeholder || ''));
                else if (tag === 'SELECT')
                    out.push('select ' + c.value + ' [' + [...c.options].map((o) => o.value + '=' + o.text).join(' ') + ']');
                else if (c.classList.contains('cut')) out.push('cut ' + text);
                else walk(c);
            }
        };
        walk(document.getElementById('rows'));
        return out;
    });
}

// The tab strip as the user sees it: label, tooltip, current mark and close control per tab.
export function strip(page) {
    return page.evaluate(() => [...document.querySelectorAll('#tabs .tab')].map((tab) => {
        const close = [...tab.querySelectorAll('*')].filter((e) => !e.children.length && e.textContent.trim() === '\u00d7').pop();
        const full = tab.textContent;
        const label = (close ? full.slice(0, full.lastIndexOf('\u00d7')) : full).trim();
        const tipped = [tab, ...tab.querySelectorAll('[title]')].find((e) => e.title && e !== close);
        return { label, tip: tipped?.title ?? '', on: tab.classList.contains('on'), close: !!close };
    }));
}

// Types into an input and presses Enter there, as the user does.
export async function typeEnter(page, selector, text) {
    await page.fill(selector, text);
    await page.press(selector, 'Enter');
}
