// The start-page landscape: painted once in the first animation frame, the same picture on
// every start, and painted in the described order of draws.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, useBrowser } from './harness.mjs';
import { paintReference } from './landscape_reference.mjs';

const browser = useBrowser();

// FNV-1a over the canvas bitmap, computed in the page to avoid moving 6 MB around.
const bitmapHash = (ui) => ui.page.evaluate(() => {
    const c = document.getElementById('lake');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const words = new Uint32Array(data.buffer);
    let h = 0x811c9dc5;
    const colours = new Set();
    for (let i = 0; i < words.length; i++) {
        h = Math.imul(h ^ words[i], 16777619) >>> 0;
        if ((i & 63) === 0) colours.add(words[i]);
    }
    return { hash: h, colours: colours.size };
});

const pixel = (ui, x, y) => ui.page.evaluate(([px, py]) => {
    const d = document.getElementById('lake').getContext('2d').getImageData(px, py, 1, 1).data;
    return '#' + [...d].map((v) => v.toString(16).padStart(2, '0')).join('');
}, [x, y]);

describe('landscape', () => {
    it('is the same picture, pixel for pixel, on two loads', async (t) => {
        const first = await fresh(t, browser());
        await first.frames();
        const a = await bitmapHash(first);
        const second = await fresh(t, browser(), { viewport: { width: 800, height: 480 } });
        await second.frames();
        const b = await bitmapHash(second);
        assert.ok(a.colours > 1000, `the canvas looks unpainted (${a.colours} colours in a sample)`);
        assert.equal(b.hash, a.hash);
    });

    it('is opaque and painted in an animation frame after the start-up script, not during it', async (t) => {
        const ui = await fresh(t, browser(), { frames: false });
        assert.deepEqual(await ui.messages(), ['show 1', 'focus', 'ready']);
        // toDataURL reads the bitmap without creating a context of its own
        const blank = await ui.page.evaluate(() => {
            const lake = document.getElementById('lake');
            const empty = document.createElement('canvas');
            empty.width = lake.width;
            empty.height = lake.height;
            return lake.toDataURL() === empty.toDataURL();
        });
        assert.equal(blank, true, 'nothing painted before the frame');
        await ui.page.evaluate(() => window.__releaseFrames());
        await ui.frames();
        assert.equal(await pixel(ui, 1310, 555), '#ffce88ff');
        assert.equal(await ui.page.evaluate(() => document.getElementById('lake').getContext('2d').getContextAttributes().alpha), false);
    });

    it('keeps the sun disc where nothing painted after it reaches', async (t) => {
        // The sun (radius 31 at 1310, 570) is painted over sky, glow, stars and streaks;
        // ridges cannot rise above y 569 there, water starts at 754, pines stay left of 1312.
        const ui = await fresh(t, browser());
        await ui.frames();
        for (const [x, y] of [[1310, 545], [1310, 560], [1290, 560], [1330, 565]]) {
            assert.equal(await pixel(ui, x, y), '#ffce88ff', `(${x}, ${y})`);
        }
    });

    it('matches an independent drawing of the described draw sequence', async (t) => {
        const ui = await fresh(t, browser());
        await ui.frames();
        const result = await ui.page.evaluate(`(() => {
            const lake = document.getElementById('lake');
            const mine = document.createElement('canvas');
            mine.width = 1600; mine.height = 940;
            const ctx = mine.getContext('2d', { alpha: false });
            (${paintReference})(ctx);
            const a = lake.getContext('2d').getImageData(0, 0, 1600, 940).data;
            const b = ctx.getImageData(0, 0, 1600, 940).data;
            let off = 0, exact = 0;
            const bands = new Array(10).fill(0);
            for (let i = 0; i < a.length; i += 4) {
                const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
                if (d === 0) exact++;
                if (d > 24) { off++; bands[Math.floor(i / 4 / 1600 / 94)]++; }
            }
            return { off, exact, total: a.length / 4, bands };
        })()`);
        // Other but equal drawing calls may anti-alias a few edge pixels differently; a wrong
        // order of draws moves shapes, and even the 240 stars alone would differ at ~900 pixels.
        if (process.env.SHOW_DIFF) console.log(result);
        assert.ok(result.off <= 300,
            `${result.off} of ${result.total} pixels differ (rows of 94 px: ${result.bands.join(', ')}); exact ${result.exact}`);
    });
});
