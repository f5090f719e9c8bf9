// Time of one `render` of the panel view "Verlauf" holding 500 history records with long
// titles, in headless Chromium. Goal: under 15 ms. Run on demand:
//   node bench/page/render_history.mjs [runs]
import { launchBrowser, openPage } from '../../tests/page/harness.mjs';

const runs = Number(process.argv[2] ?? 25);
const now = Date.now();
const words = 'Berge Seen Kiefern Abendrot Spiegelung Wanderweg Hütte Gipfel Nebel Dämmerung'.split(' ');
const history = Array.from({ length: 500 }, (_, i) => ({
    url: `https://site${i % 97}.example/pfad/${i}/artikel?seite=${i}&sortierung=neueste`,
    time: now - i * 60000,
    title: Array.from({ length: 24 }, (_, k) => words[(i + k) % words.length]).join(' ') + ' ' + i,
}));

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.floor(s.length / 2)];
};

const browser = await launchBrowser();
try {
    const ui = await openPage(browser);
    await ui.boot({ history: JSON.stringify(history) });
    await ui.page.keyboard.press('Control+KeyH');
    const rows = await ui.page.evaluate(() => document.querySelectorAll('#rows .row').length);
    if (rows !== 500) throw new Error(`expected 500 rows, found ${rows}`);
    // Each run: the script time of render(), then the style and layout it causes, measured
    // separately by forcing layout; one animation frame between runs.
    const samples = await ui.page.evaluate(async (n) => {
        const out = [];
        for (let i = 0; i < n + 3; i++) {
            await new Promise((done) => requestAnimationFrame(done));
            const t0 = performance.now();
            render();
            const t1 = performance.now();
            void document.getElementById('rows').offsetHeight;
            const t2 = performance.now();
            if (i >= 3) out.push([t1 - t0, t2 - t0]); // the first runs warm up
        }
        return out;
    }, runs);
    // Typing into the filter: one input event that narrows 500 rows, then layout.
    const typing = await ui.page.evaluate(async (n) => {
        const f = document.getElementById('filter');
        const out = [];
        for (let i = 0; i < n; i++) {
            await new Promise((done) => requestAnimationFrame(done));
            f.value = i % 2 ? '' : 'site1';
            const t0 = performance.now();
            f.dispatchEvent(new Event('input', { bubbles: true }));
            void document.getElementById('rows').offsetHeight;
            out.push(performance.now() - t0);
        }
        return out;
    }, runs);
    await ui.close();
    const script = median(samples.map((s) => s[0]));
    const withLayout = median(samples.map((s) => s[1]));
    console.log(`render of 500 history rows, median of ${runs} runs:`);
    console.log(`  render() script time:        ${script.toFixed(2)} ms`);
    console.log(`  render() with style+layout:  ${withLayout.toFixed(2)} ms`);
    console.log(`  filter input (alternating "site1" / empty), with layout: ${median(typing).toFixed(2)} ms`);
    console.log(`  goal: under 15 ms -> ${script < 15 ? 'met' : 'MISSED'} (script), ${withLayout < 15 ? 'met' : 'MISSED'} (with layout)`);
} finally {
    await browser.close();
}
