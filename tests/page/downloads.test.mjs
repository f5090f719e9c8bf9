// The toolbar's downloads button: where it lies (the host anchors the download list under it)
// and what it shows of the host's ["dl", percent, mark] reports, beside its own look.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, useBrowser } from './harness.mjs';

const browser = useBrowser();
const BUTTON = 'nav > button[title="Downloads"]';

// The button's box and what it shows of a download.
const look = (ui) => ui.page.evaluate((selector) => {
    const b = document.querySelector(selector), r = b.getBoundingClientRect(), after = getComputedStyle(b, '::after');
    return {
        box: [r.x, r.y, r.width, r.height].map(Math.round),
        classes: [...b.classList].sort(),
        progress: b.style.getPropertyValue('--dl'),
        mark: after.content === 'none' ? null : { width: after.width, height: after.height, background: after.backgroundColor },
        icon: b.innerHTML,
        title: b.title,
    };
}, BUTTON);

describe('downloads button', () => {
    it('lies where the host anchors the download list: 102 px from the right, 37 px down, 31 px square', async (t) => {
        for (const width of [1200, 540, 1920]) {
            const ui = await fresh(t, browser(), { viewport: { width, height: 820 } });
            await ui.boot();
            assert.deepEqual((await look(ui)).box, [width - 102, 37, 31, 31], `window ${width} wide`);
        }
    });

    it('shows the progress, then how the downloads ended, and keeps its icon, tooltip and action', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const plain = await look(ui);
        assert.deepEqual(plain.classes, []);
        assert.equal(plain.mark, null);
        // [page call, classes, progress, the mark's colour (null: a progress line)]
        const steps = [
            [['dl', 0, 'run'], ['dl-run'], '0%', null],
            [['dl', 40, 'run'], ['dl-run'], '40%', null],
            [['dl', 250, 'run'], ['dl-run'], '100%', null],
            [['dl', 0, 'done'], ['dl-done'], '', 'rgb(144, 230, 202)'],
            [['dl', 0, 'fail'], ['dl-fail'], '', 'rgb(255, 177, 184)'],
            [['dl', 0, 'none'], [], '', undefined],
            [['dl', 0, 'fail'], ['dl-fail'], '', 'rgb(255, 177, 184)'],
            [['dl', 0, '<b>x</b>'], [], '', undefined],
        ];
        for (const [call, classes, progress, colour] of steps) {
            assert.deepEqual(await ui.during(() => ui.receive(call)), [], 'posts nothing');
            const now = await look(ui);
            assert.deepEqual(now.classes, classes, JSON.stringify(call));
            assert.equal(now.progress, progress, JSON.stringify(call));
            assert.equal(now.icon, plain.icon);
            assert.equal(now.title, 'Downloads');
            assert.deepEqual(now.box, plain.box, 'the button keeps its place and size');
            if (colour === undefined) assert.equal(now.mark, null);
            else if (colour === null) assert.deepEqual([now.mark.width, now.mark.height], ['17px', '2px']);
            else assert.equal(now.mark.background, colour);
        }
        assert.deepEqual(await ui.during(() => ui.page.click(BUTTON)), ['downloads']);
    });
});
