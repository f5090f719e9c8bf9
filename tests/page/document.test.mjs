// The document as loaded: start-up messages, structure, texts, icons, geometry, themes,
// the low-window rule, the clock and the quick links of the start page.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, useBrowser } from './harness.mjs';

const browser = useBrowser();
const rgb = (hex) => {
    const n = parseInt(hex.slice(1, 7), 16);
    return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};

describe('start-up', () => {
    it('posts show 1, focus and ready, in this order and nothing else', async (t) => {
        const ui = await fresh(t, browser());
        assert.deepEqual(await ui.messages(), ['show 1', 'focus', 'ready']);
    });

    it('answers the host key 76 after focus by focusing the address bar', async (t) => {
        const ui = await fresh(t, browser());
        await ui.receive(['key', 76]);
        assert.equal(await ui.page.evaluate(() => document.activeElement?.id), 'bar');
    });

    it('has no theme, no search placeholder and a shown panel-less page before the settings arrive', async (t) => {
        const ui = await fresh(t, browser());
        const state = await ui.page.evaluate(() => ({
            theme: document.body.hasAttribute('data-theme'),
            placeholder: document.getElementById('query').placeholder,
            panel: getComputedStyle(document.getElementById('panel')).display,
            hint: document.getElementById('hint').textContent,
            tabs: document.querySelectorAll('#tabs .tab').length,
        }));
        assert.deepEqual(state, { theme: false, placeholder: '', panel: 'none', hint: '', tabs: 1 });
    });
});

describe('document structure and texts', () => {
    it('declares the language, character set and exact content security policy', async (t) => {
        const ui = await fresh(t, browser());
        const head = await ui.page.evaluate(() => ({
            lang: document.documentElement.lang,
            charset: document.characterSet,
            doctype: document.doctype?.name,
            csp: [...document.querySelectorAll('meta[http-equiv]')]
                .filter((m) => m.httpEquiv.toLowerCase() === 'content-security-policy')
                .map((m) => m.content),
            scripts: document.scripts.length,
            lastScriptInBody: document.scripts[document.scripts.length - 1]?.parentElement === document.body,
            scheme: getComputedStyle(document.documentElement).colorScheme,
        }));
        assert.deepEqual(head, {
            lang: 'de',
            charset: 'UTF-8',
            doctype: 'html',
            csp: ["default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'"],
            scripts: 1,
            lastScriptInBody: true,
            scheme: 'dark',
        });
    });

    it('carries every element id that the script uses, in the stated document order', async (t) => {
        const ui = await fresh(t, browser());
        const ids = ['tabs', 'bar', 'shield', 'star', 'discord', 'ecoIcon', 'lake', 'query', 'links', 'hint', 'stamp', 'panel', 'heading', 'tools', 'filter', 'wipe', 'rows'];
        const missing = await ui.page.evaluate((list) => list.filter((id) => !document.getElementById(id)), ids);
        assert.deepEqual(missing, []);
        const order = await ui.page.evaluate(() => {
            const seq = ['header', 'nav', 'main', '#panel'].map((s) => document.querySelector(s));
            return seq.every((el, i) => el && (i === 0 || seq[i - 1].compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING));
        });
        assert.equal(order, true, 'header, nav, main and panel follow each other');
        const tags = await ui.page.evaluate(() => ({
            lake: document.getElementById('lake').tagName,
            heading: document.getElementById('heading').tagName,
            h1: document.querySelector('main section h1')?.textContent.trim(),
            logo: !!document.querySelector('main section h1 svg'),
            links: !!document.querySelector('main section #links'),
            stamp: document.getElementById('stamp').closest('footer') !== null,
            panelHidden: getComputedStyle(document.getElementById('panel')).display === 'none',
        }));
        assert.deepEqual(tags, { lake: 'CANVAS', heading: 'H2', h1: 'Veska', logo: true, links: true, stamp: true, panelHidden: true });
    });

    it('gives inputs and buttons their exact texts', async (t) => {
        const ui = await fresh(t, browser());
        const texts = await ui.page.evaluate(() => {
            const bar = document.getElementById('bar');
            const query = document.getElementById('query');
            const buttons = (root) => [...document.querySelectorAll(root + ' button')].map((b) => b.textContent.trim());
            return {
                barPlaceholder: bar.placeholder,
                barSpell: bar.spellcheck,
                queryPlaceholder: query.placeholder,
                newTab: [...document.querySelectorAll('header > button')].map((b) => [b.textContent.trim(), b.title]),
                searchButton: buttons('main .search'),
                footer: buttons('footer'),
                close: buttons('#panel')[0],
                filter: document.getElementById('filter').placeholder,
                wipe: document.getElementById('wipe').textContent.trim(),
                star: document.getElementById('star').title,
                magnifiers: [...document.querySelectorAll('i[data-i]')].map((i) => i.getAttribute('data-i')),
            };
        });
        const lens = 'M17 10a7 7 0 1 1-14 0 7 7 0 1 1 14 0m-2 5 6 6';
        assert.deepEqual(texts, {
            barPlaceholder: 'Suchen oder Adresse eingeben',
            barSpell: false,
            queryPlaceholder: '',
            newTab: [['\uFF0B', 'Neuer Tab']],
            searchButton: ['\u2192'],
            footer: ['\u2637\u3000Anpassen'],
            close: '\u2715',
            filter: 'Filtern \u2026',
            wipe: 'Verlauf l\u00f6schen',
            star: 'Lesezeichen speichern',
            magnifiers: [lens, lens],
        });
    });

    it('selects the whole address when the address bar gains focus', async (t) => {
        const ui = await fresh(t, browser());
        await ui.page.fill('#bar', 'some text');
        await ui.page.click('#query');
        await ui.page.click('#bar');
        const sel = await ui.page.evaluate(() => {
            const b = document.getElementById('bar');
            return [b.selectionStart, b.selectionEnd, b.value.length];
        });
        assert.deepEqual(sel, [0, 9, 9]);
    });
});

describe('toolbar icons', () => {
    // [how to find the element, tooltip, icon path]
    const toolbar = [
        ['nav [title="Zurück"]', 'Zurück', 'M19 12H5m7-7-7 7 7 7'],
        ['nav [title="Vor"]', 'Vor', 'M5 12h14m-7-7 7 7-7 7'],
        ['nav [title="Aktualisieren"]', 'Aktualisieren', 'M20 10a8 8 0 1 0-1 7M20 4v6h-6'],
        ['nav [title="Startseite"]', 'Startseite', 'm3 11 9-8 9 8v10h-6v-7H9v7H3z'],
        ['#shield', null, 'm12 2 8 3v6q0 7-8 11-8-4-8-11V5zM8 11l3 3 5-5'],
        ['#star', 'Lesezeichen speichern', 'm12 2 3 7 7 1-5 5 1 7-6-4-6 4 1-7-5-5 7-1z'],
        ['nav [title="Erweiterungen"]', 'Erweiterungen', 'M3 5h6a3 3 0 1 1 6 0h4v5a3 3 0 1 1 0 6v5h-6a3 3 0 1 0-6 0H3v-6a3 3 0 1 0 0-6z'],
        ['#ecoIcon', 'Speichermodus', 'M5 18Q0 5 21 3q0 20-16 15m-2 3L15 9'],
        ['nav [title="Downloads"]', 'Downloads', 'M12 3v12m-5-5 5 5 5-5M4 16v5h16v-5'],
        ['nav [title="Lesezeichen"]', 'Lesezeichen', 'M5 3h14v18l-7-5-7 5z'],
        ['nav [title="Menü"]', 'Menü', 'M3 6h18M3 12h18M3 18h18'],
    ];

    it('turns every data-i into one stroked 17 × 17 picture of its path', async (t) => {
        const ui = await fresh(t, browser());
        const found = await ui.page.evaluate((rows) => rows.map(([sel]) => {
            const els = document.querySelectorAll(sel);
            const el = els[0];
            if (els.length !== 1 || !el) return { count: els.length };
            const svgs = el.querySelectorAll('svg');
            const svg = svgs[0];
            const paths = svg ? svg.querySelectorAll('path') : [];
            const cs = svg ? getComputedStyle(svg) : {};
            const ps = paths[0] ? getComputedStyle(paths[0]) : {};
            return {
                count: 1,
                title: el.title,
                dataI: el.getAttribute('data-i'),
                onlyChild: el.childNodes.length === 1 && svgs.length === 1,
                viewBox: svg?.getAttribute('viewBox'),
                d: paths.length === 1 ? paths[0].getAttribute('d') : paths.length,
                size: svg ? [svg.getBoundingClientRect().width, svg.getBoundingClientRect().height] : null,
                fill: ps.fill,
                stroke: ps.stroke === cs.color || ps.stroke === getComputedStyle(el).color,
                width: ps.strokeWidth,
                cap: ps.strokeLinecap,
                join: ps.strokeLinejoin,
            };
        }), toolbar);
        toolbar.forEach(([sel, title, path], i) => {
            const expected = {
                count: 1, title: title ?? found[i].title, dataI: path, onlyChild: true, viewBox: '0 0 24 24', d: path,
                size: [17, 17], fill: 'none', stroke: true, width: '1.75px', cap: 'round', join: 'round',
            };
            assert.deepEqual(found[i], expected, sel);
        });
    });

    it('colours the toolbar icons and draws the filled Discord picture', async (t) => {
        const ui = await fresh(t, browser());
        const c = await ui.page.evaluate(() => {
            const d = document.getElementById('discord');
            const svg = d.querySelector('svg');
            return {
                back: getComputedStyle(document.querySelector('nav [title="Zurück"]')).color,
                discord: getComputedStyle(d).color,
                title: d.title,
                dataI: d.hasAttribute('data-i'),
                viewBox: svg?.getAttribute('viewBox'),
                outline: svg?.querySelector('path')?.getAttribute('d'),
                outlineFill: svg && getComputedStyle(svg.querySelector('path')).fill,
                eyes: svg ? [...svg.querySelectorAll('circle')].map((e) => [e.getAttribute('cx'), e.getAttribute('cy'), e.getAttribute('r'), getComputedStyle(e).fill]) : [],
            };
        });
        assert.equal(c.back, rgb('#d4d1df'));
        assert.equal(c.discord, rgb('#a7a5ff'));
        assert.equal(c.title, 'Discord öffnen');
        assert.equal(c.dataI, false);
        assert.equal(c.viewBox, '0 0 24 24');
        assert.equal(c.outline, 'M5 5 9 4l1 2h4l1-2 4 1q4 6 4 13l-6 3-2-3 2-1q-5 2-10 0l2 1-2 3-6-3Q1 11 5 5');
        assert.equal(c.outlineFill, rgb('#a7a5ff'));
        assert.deepEqual(c.eyes, [['8', '12', '2', rgb('#282832')], ['16', '12', '2', rgb('#282832')]]);
    });
});

describe('toolbar actions', () => {
    // [control, messages posted by a click (in this order, on empty tabs), view opened]
    const actions = [
        ['header > button', ['show 2', 'focus'], null],
        ['nav [title="Zurück"]', ['back'], null],
        ['nav [title="Vor"]', ['forward'], null],
        ['nav [title="Aktualisieren"]', ['reload'], null],
        ['nav [title="Startseite"]', ['show 3', 'focus'], null],
        ['#shield', ['panel 340', 'ext'], 'Erweiterungen'],
        ['#star', ['panel 340'], 'Lesezeichen'],
        ['nav [title="Erweiterungen"]', ['panel 340', 'ext'], 'Erweiterungen'],
        ['#ecoIcon', ['panel 340'], 'Einstellungen'],
        ['nav [title="Downloads"]', ['downloads'], null],
        ['nav [title="Lesezeichen"]', ['panel 340'], 'Lesezeichen'],
        ['nav [title="Menü"]', ['panel 340'], 'Veska'],
    ];
    it('every control posts its message or opens its view', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        for (const [control, expected, view] of actions) {
            await ui.page.evaluate(() => dismiss());
            assert.deepEqual(await ui.during(() => ui.page.click(control)), expected, control);
            const heading = await ui.page.evaluate(() => (document.getElementById('panel').hidden || getComputedStyle(document.getElementById('panel')).display === 'none' ? null : document.getElementById('heading').textContent));
            assert.equal(heading, view, control);
        }
    });
});

describe('geometry', () => {
    it('makes the bar 72 px high (strip 32, toolbar 40) and a tab 192 × 29', async (t) => {
        const ui = await fresh(t, browser());
        const g = await ui.page.evaluate(() => {
            const r = (s) => document.querySelector(s).getBoundingClientRect();
            return {
                header: [r('header').top, r('header').height],
                nav: [r('nav').top, r('nav').height, r('nav').bottom],
                tab: [r('#tabs .tab').width, r('#tabs .tab').height],
                main: [r('main').top, r('main').height],
                canvas: [document.getElementById('lake').width, document.getElementById('lake').height,
                    getComputedStyle(document.getElementById('lake')).objectFit],
                scroll: [document.documentElement.scrollHeight <= innerHeight, document.documentElement.scrollWidth <= innerWidth],
            };
        });
        assert.deepEqual(g, {
            header: [0, 32], nav: [32, 40, 72], tab: [192, 29], main: [72, 748],
            canvas: [1600, 940, 'cover'], scroll: [true, true],
        });
    });

    it('places the open panel 340 px wide at the right edge from y 72 to the bottom', async (t) => {
        const ui = await fresh(t, browser());
        await ui.page.click('nav [title="Menü"]');
        const r = await ui.page.evaluate(() => {
            const b = document.getElementById('panel').getBoundingClientRect();
            return [b.left, b.top, b.width, b.bottom];
        });
        assert.deepEqual(r, [1200 - 340, 72, 340, 820]);
    });

    it('keeps many tabs at least 92 px wide in a sideways strip without a visible scroll bar', async (t) => {
        const ui = await fresh(t, browser());
        for (let i = 0; i < 14; i++) await ui.receive(['key', 84]);
        const s = await ui.page.evaluate(() => {
            const tabs = document.getElementById('tabs');
            const all = [...tabs.querySelectorAll('.tab')];
            const on = tabs.querySelector('.tab.on').getBoundingClientRect();
            const box = tabs.getBoundingClientRect();
            return {
                min: Math.min(...all.map((e) => e.getBoundingClientRect().width)),
                scrolls: tabs.scrollWidth > tabs.clientWidth,
                bar: tabs.offsetHeight - tabs.clientHeight,
                visible: on.left >= box.left - 1 && on.right <= box.right + 1,
                last: all[all.length - 1].classList.contains('on'),
            };
        });
        assert.ok(s.min >= 92, `narrowest tab ${s.min}`);
        assert.deepEqual({ ...s, min: 0 }, { min: 0, scrolls: true, bar: 0, visible: true, last: true });
    });

    // [viewport height, footer shown, heading bottom margin]
    const heights = [[490, false, '12px'], [491, true, '32px'], [820, true, '32px']];
    for (const [height, shown, margin] of heights) {
        it(`at ${height} px high the footer is ${shown ? 'shown' : 'hidden'}`, async (t) => {
            const ui = await fresh(t, browser(), { viewport: { width: 800, height } });
            const s = await ui.page.evaluate(() => ({
                footer: getComputedStyle(document.querySelector('footer')).display !== 'none',
                margin: getComputedStyle(document.querySelector('main section h1')).marginBottom,
            }));
            assert.deepEqual(s, { footer: shown, margin });
        });
    }
});

describe('themes', () => {
    // [stored theme, canvas displayed, canvas filter]
    const themes = [
        ['dusk', true, 'none'],
        ['night', true, 'brightness(0.5) hue-rotate(-35deg)'],
        ['plain', false, null],
    ];
    for (const [theme, shown, filter] of themes) {
        it(`"${theme}" sets data-theme and ${shown ? 'filters' : 'hides'} the canvas`, async (t) => {
            const ui = await fresh(t, browser());
            await ui.boot({ prefs: JSON.stringify({ theme }) });
            const s = await ui.page.evaluate(() => {
                const lake = document.getElementById('lake');
                const cs = getComputedStyle(lake);
                // the colour seen at an empty spot of the start area when nothing is painted there
                let el = document.elementFromPoint(30, 200);
                let bg = 'rgba(0, 0, 0, 0)';
                for (; el; el = el.parentElement) {
                    if (el === lake && cs.display !== 'none') { bg = 'canvas'; break; }
                    const b = getComputedStyle(el).backgroundColor;
                    if (b !== 'rgba(0, 0, 0, 0)' && b !== 'transparent') { bg = b; break; }
                }
                return { attr: document.body.dataset.theme, shown: cs.display !== 'none', filter: cs.filter, bg };
            });
            assert.equal(s.attr, theme);
            assert.equal(s.shown, shown);
            if (shown) assert.equal(s.filter, filter);
            else assert.equal(s.bg, rgb('#25223a'));
        });
    }
});

describe('clock', () => {
    it('shows hh:mm in a time element followed by the German long date, and updates every 15 s', async (t) => {
        // Tuesday 16 December 2025, 09:05:50 in Berlin
        const ui = await fresh(t, browser(), { time: Date.parse('2025-12-16T09:05:50+01:00') });
        const read = () => ui.page.evaluate(() => {
            const s = document.getElementById('stamp');
            const time = s.querySelector('time');
            return { first: s.firstElementChild?.tagName, time: time?.textContent.trim(), rest: s.textContent.replace(time?.textContent ?? '', '').trim() };
        });
        assert.deepEqual(await read(), { first: 'TIME', time: '09:05', rest: 'Dienstag, 16. Dezember' });
        await ui.page.clock.runFor(14000);
        assert.equal((await read()).time, '09:05');
        await ui.page.clock.runFor(1000);
        assert.deepEqual(await read(), { first: 'TIME', time: '09:06', rest: 'Dienstag, 16. Dezember' });
    });

    it('hides the clock when showTime is false and keeps it running', async (t) => {
        const ui = await fresh(t, browser(), { time: Date.parse('2025-12-16T23:59:50+01:00') });
        await ui.boot({ prefs: '{"showTime":false}' });
        assert.equal(await ui.page.isVisible('#stamp'), false);
        // The settings button keeps its place at the right edge without the clock beside it.
        const right = await ui.page.evaluate(() => innerWidth - document.querySelector('footer button').getBoundingClientRect().right);
        assert.equal(Math.round(right), 22);
        await ui.page.clock.runFor(15000);
        await ui.receive(['prefs', '{"showTime":true}']);
        assert.equal(await ui.page.isVisible('#stamp'), true);
        const text = await ui.page.evaluate(() => document.getElementById('stamp').textContent);
        assert.match(text, /^\s*00:00\s*Mittwoch, 17\. Dezember\s*$/);
    });
});

describe('quick links', () => {
    const readLinks = (ui) => ui.page.evaluate(() => [...document.querySelectorAll('#links > *')].map((btn) => {
        const tile = btn.querySelector('b');
        return [tile?.textContent, btn.textContent.replace(tile?.textContent ?? '', '').trim(), tile && getComputedStyle(tile).color];
    }));
    const white = rgb('#ffffff');

    it('shows the five default links and "Bearbeiten"', async (t) => {
        const ui = await fresh(t, browser());
        assert.deepEqual(await readLinks(ui), [
            ['\u25B6', 'YouTube', rgb('#ff3158')],
            ['G', 'GitHub', white],
            ['W', 'Wikipedia', white],
            ['\u25CF', 'Reddit', rgb('#ff6942')],
            ['\u25C9', 'Spotify', rgb('#28df75')],
            ['\uFF0B', 'Bearbeiten', rgb('#f5f2ff')],
        ]);
    });

    it('chooses glyphs by the exact name and shows only the first five', async (t) => {
        const ui = await fresh(t, browser());
        const short = [['youtube', 'https://a.example'], ['YouTube Music', 'https://b.example'], ['spotify', 'https://c.example'],
            ['Reddit ', 'https://d.example'], ['Ärger', 'https://e.example'], ['Sixth', 'https://f.example']];
        await ui.boot({ prefs: JSON.stringify({ short }) });
        assert.deepEqual(await readLinks(ui), [
            ['y', 'youtube', white],
            ['Y', 'YouTube Music', white],
            ['s', 'spotify', white],
            ['R', 'Reddit', white],
            ['Ä', 'Ärger', white],
            ['\uFF0B', 'Bearbeiten', rgb('#f5f2ff')],
        ]);
    });

    it('opens a link in the current tab and "Bearbeiten" opens the editor', async (t) => {
        const ui = await fresh(t, browser());
        await ui.boot();
        const go = await ui.during(() => ui.clickText('#links > *', '\u25B6YouTube'));
        assert.equal(go.length, 1);
        assert.match(go[0], /^go 1 https:\/\/(www\.)?youtube\.com\/$/);
        const edit = await ui.during(() => ui.clickText('#links > *', '\uFF0BBearbeiten'));
        assert.deepEqual(edit, ['panel 340']);
        assert.equal(await ui.page.textContent('#heading'), 'Schnellzugriffe');
    });
});
