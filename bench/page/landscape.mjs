// Start-up cost of the UI page in headless Chromium: loaded as the program loads it (its exact
// bytes as a base64 data: URL, a stand-in window.ipc installed before the page's script), with
// requestAnimationFrame wrapped so that the frame requested after `ready` (the landscape's) is
// timed from inside. The page is joined from src/ui/page/ as the page tests join it, and its
// bytes are not changed. Run on demand:
//   node bench/page/landscape.mjs [runs]      (default 15; env CHROMIUM picks the browser)
// Goals: the landscape painted in under 40 ms, the page interactive in under 150 ms.
import { VIEWPORT, launchBrowser, pageUrl } from '../../tests/page/harness.mjs';

const runs = Number(process.argv[2] ?? 15);
const QUIET_MS = 1000; // no long task for this long after the frame: the page has settled

// Installed before any script of the page. Times are performance.now(), i.e. milliseconds
// since navigation start.
function instrument({ countOps }) {
    const marks = { longTasks: [] };
    Object.defineProperty(window, '__bench', { value: marks });
    window.ipc = Object.freeze({
        postMessage(message) {
            if (message === 'ready' && marks.ready === undefined) marks.ready = performance.now();
        },
    });
    try {
        new PerformanceObserver((list) => {
            for (const e of list.getEntries()) marks.longTasks.push([e.startTime, e.duration]);
        }).observe({ type: 'longtask', buffered: true });
    } catch {
        // no Long Tasks API: interactive falls back to the document's own marks
    }
    if (countOps) {
        // Counts the drawing calls, and where they happen (inside the landscape's frame or not).
        marks.ops = {};
        marks.opsOutside = 0;
        const proto = CanvasRenderingContext2D.prototype;
        for (const name of Object.getOwnPropertyNames(proto)) {
            const d = Object.getOwnPropertyDescriptor(proto, name);
            if (typeof d.value !== 'function' || name === 'constructor') continue;
            const real = d.value;
            proto[name] = function (...args) {
                if (marks.inFrame) marks.ops[name] = (marks.ops[name] ?? 0) + 1;
                else marks.opsOutside++;
                return real.apply(this, args);
            };
        }
    }
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
        if (marks.ready === undefined || marks.requested !== undefined) return raf(callback);
        // The first frame requested after `ready`: the landscape's.
        marks.requested = performance.now();
        marks.callback = callback.name;
        return raf((stamp) => {
            marks.frameStamp = stamp;
            marks.start = performance.now();
            marks.inFrame = true;
            try {
                callback(stamp);
            } finally {
                marks.inFrame = false;
                marks.end = performance.now();
                // A message posted now runs as the first task after this frame's rendering
                // update (style, layout, paint, commit): the end of the frame on the main thread.
                const channel = new MessageChannel();
                channel.port1.onmessage = () => {
                    marks.frameDone = performance.now();
                };
                channel.port2.postMessage(0);
                if (marks.flush) {
                    // Reading one pixel makes Chromium raster the recorded drawing now.
                    document.getElementById('lake').getContext('2d').getImageData(0, 0, 1, 1);
                    marks.flushed = performance.now();
                }
            }
        });
    };
    if (new URLSearchParams(location.hash.slice(1)).has('flush')) marks.flush = true;
}

async function once(browser, { flush = false, countOps = false } = {}) {
    const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1, locale: 'de-DE', timezoneId: 'Europe/Berlin' });
    try {
        await context.addInitScript(instrument, { countOps });
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(String(e?.message ?? e)));
        // The fragment only tells the init script to force the raster; the page ignores it.
        await page.goto(pageUrl() + (flush ? '#flush' : ''), { waitUntil: 'load' });
        await page.waitForFunction(() => window.__bench.frameDone !== undefined, null, { timeout: 10000 });
        await page.waitForTimeout(QUIET_MS);
        const result = await page.evaluate(() => {
            const b = window.__bench;
            const nav = performance.getEntriesByType('navigation')[0];
            const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
            return { ...b, domInteractive: nav.domInteractive, dclEnd: nav.domContentLoadedEventEnd, loadEnd: nav.loadEventEnd, fcp: fcp?.startTime };
        });
        if (errors.length) throw new Error('script errors in the page: ' + errors.join(' | '));
        if (result.callback !== 'landscape') throw new Error(`the frame after ready ran ${result.callback || 'an anonymous function'}, not landscape`);
        // Interactive: the main thread is free for input once DOMContentLoaded has run and the
        // last long task (50 ms or more; followed by a 1 s quiet window) has ended. The TTI-like
        // figure also waits for first contentful paint, as Lighthouse's TTI does.
        const lastLong = result.longTasks.reduce((m, [s, d]) => Math.max(m, s + d), 0);
        result.interactive = Math.max(result.dclEnd, lastLong);
        result.tti = Math.max(result.fcp ?? 0, result.interactive);
        return result;
    } finally {
        await context.close();
    }
}

const median = (xs) => {
    const s = xs.filter((x) => typeof x === 'number').sort((a, b) => a - b);
    return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const row = (label, xs, unit = 'ms') => {
    const v = xs.filter((x) => typeof x === 'number');
    console.log(`  ${label.padEnd(52)} ${median(v).toFixed(1).padStart(7)} ${unit}  (min ${Math.min(...v).toFixed(1)}, max ${Math.max(...v).toFixed(1)})`);
};

const browser = await launchBrowser();
try {
    await once(browser); // warm-up: the first context pays for the browser's own start
    const plain = [];
    for (let i = 0; i < runs; i++) plain.push(await once(browser));
    const flushed = [];
    for (let i = 0; i < runs; i++) flushed.push(await once(browser, { flush: true }));
    const counted = await once(browser, { countOps: true });

    console.log(`UI page start-up in headless Chromium (${browser.version()}), ${VIEWPORT.width} x ${VIEWPORT.height}, median of ${runs} runs:`);
    console.log('from navigation start:');
    row('ready posted', plain.map((r) => r.ready));
    row('DOMContentLoaded done', plain.map((r) => r.dclEnd));
    row('first contentful paint', plain.map((r) => r.fcp));
    row('landscape frame begins (its callback starts)', plain.map((r) => r.start));
    row('landscape callback ends', plain.map((r) => r.end));
    row('landscape frame ends (first task after its rendering)', plain.map((r) => r.frameDone));
    row('interactive (DCL done, last long task ended)', plain.map((r) => r.interactive));
    row('TTI-like (the same, not before first paint)', plain.map((r) => r.tti));
    console.log('landscape painting itself:');
    row('landscape() script time (draws recorded)', plain.map((r) => r.end - r.start));
    row('landscape() plus raster (one pixel read back)', flushed.map((r) => r.flushed - r.start));
    row('whole frame (callback start to frame end)', plain.map((r) => r.frameDone - r.start));
    console.log(`long tasks seen (median count per run): ${median(plain.map((r) => r.longTasks.length))}; longest ${Math.max(...plain.flatMap((r) => r.longTasks.map((t) => t[1]))).toFixed(0) || 0} ms`);
    const ops = Object.entries(counted.ops).sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${v}`).join(', ');
    console.log(`2D context calls in the landscape's frame: ${ops}; outside it before the frame ended: ${counted.opsOutside}`);
    const paint = median(flushed.map((r) => r.flushed - r.start));
    const script = median(plain.map((r) => r.end - r.start));
    const interactive = median(plain.map((r) => r.interactive));
    const tti = median(plain.map((r) => r.tti));
    console.log(`goal: landscape under 40 ms -> ${paint < 40 ? 'met' : 'MISSED'} (with raster ${paint.toFixed(1)} ms, script ${script.toFixed(1)} ms)`);
    console.log(`goal: interactive under 150 ms -> ${interactive < 150 ? 'met' : 'MISSED'} (${interactive.toFixed(1)} ms; TTI-like ${tti.toFixed(1)} ms -> ${tti < 150 ? 'met' : 'MISSED'})`);
} finally {
    await browser.close();
}
