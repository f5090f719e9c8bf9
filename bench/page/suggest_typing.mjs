// Time to update the address suggestions per keystroke with 500 history records (long titles),
// 20 bookmarks and 10 open tabs, in headless Chromium: one input event in the address bar, the
// list rebuilt, then style and layout. Words that match nothing scan every record; words that
// match many stop after the first seven. Goal: under 4 ms per keystroke. Run on demand:
//   node bench/page/suggest_typing.mjs [runs]
import { launchBrowser, openPage } from '../../tests/page/harness.mjs';

const runs = Number(process.argv[2] ?? 25);
const now = Date.now();
const words = 'Berge Seen Kiefern Abendrot Spiegelung Wanderweg Hütte Gipfel Nebel Dämmerung'.split(' ');
const history = Array.from({ length: 500 }, (_, i) => ({
    url: `https://site${i % 97}.example/pfad/${i}/artikel?seite=${i}&sortierung=neueste`,
    time: now - i * 60000,
    title: Array.from({ length: 24 }, (_, k) => words[(i + k) % words.length]).join(' ') + ' ' + i,
}));
const marks = Array.from({ length: 20 }, (_, i) => ({ title: `Lesezeichen ${i} ${words[i % words.length]}`, url: `https://mark${i}.example/` }));

// What is typed, one keystroke at a time, from an empty bar.
const typings = {
    'many matches ("gipfel nebel")': 'gipfel nebel',
    'few matches ("site42.example/pfad")': 'site42.example/pfad',
    'no match ("zugspitze")': 'zugspitze',
};

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.floor(s.length / 2)];
};

const browser = await launchBrowser();
try {
    const ui = await openPage(browser);
    await ui.boot({ history: JSON.stringify(history), marks: JSON.stringify(marks) });
    for (let i = 0; i < 10; i++) await ui.receive(['popup', `https://tab${i}.example/${words[i]}`]);
    await ui.page.focus('#bar');
    console.log(`address suggestions with 500 history records, median of ${runs} runs per keystroke:`);
    let worst = 0;
    for (const [name, text] of Object.entries(typings)) {
        const samples = await ui.page.evaluate(async ([typed, n]) => {
            const bar = document.getElementById('bar'), list = document.getElementById('offers');
            const out = [];
            for (let run = 0; run < n + 2; run++) {
                for (let k = 1; k <= typed.length; k++) {
                    await new Promise((done) => requestAnimationFrame(done));
                    bar.value = typed.slice(0, k);
                    const t0 = performance.now();
                    bar.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' }));
                    void list.offsetHeight;
                    if (run >= 2) out.push(performance.now() - t0); // the first runs warm up
                }
            }
            return out;
        }, [text, runs]);
        const m = median(samples), max = Math.max(...samples);
        worst = Math.max(worst, m);
        console.log(`  ${name.padEnd(40)} ${m.toFixed(2)} ms (slowest ${max.toFixed(2)} ms)`);
    }
    await ui.close();
    console.log(`  goal: under 4 ms per keystroke -> ${worst < 4 ? 'met' : 'MISSED'}`);
} finally {
    await browser.close();
}
