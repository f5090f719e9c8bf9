// Extensions' toolbar actions under their entries in the view "Erweiterungen": title and badge
// as text, the badge's colour, the icon only as a decoded PNG, the click that asks the host for
// the popup at the row's place, and "Optionen".
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { fresh, useBrowser } from './harness.mjs';

const browser = useBrowser();

// A 1 × 1 PNG, red.
const RED = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC';
const state = (fields) => ['action', JSON.stringify({ id: 'k1', title: 'T', badge: '', color: null, icon: '', popup: true, enabled: true, options: false, ...fields })];

const rows = (ui) => ui.page.evaluate(() => [...document.querySelectorAll('#rows .row.action')].map((r) => {
    const act = r.querySelector('.act'), badge = r.querySelector('.badge'), mark = r.querySelector('canvas');
    return {
        title: act.title, text: act.querySelector('.cut').textContent, badge: badge ? badge.textContent : null,
        colour: badge ? getComputedStyle(badge).backgroundColor : null, elements: r.querySelectorAll('b, i, img, script').length,
        drawn: mark.className !== 'none', disabled: act.disabled, buttons: [...r.querySelectorAll('button')].map((b) => b.textContent.trim()),
    };
}));

async function shown(t, calls) {
    const ui = await fresh(t, browser());
    await ui.boot();
    await ui.page.click('#shield');
    await ui.receiveAll([['items', JSON.stringify([['Eins', 'k1'], ['Zwei', 'k2']])], ...calls]);
    return ui;
}

describe('action rows', () => {
    it('shows the title and badge of an extension as text, under its own entry only', async (t) => {
        const ui = await shown(t, [state({ title: '<b>Titel</b>', badge: '<i>9</i>', color: [48, 96, 208, 255] })]);
        assert.deepEqual(await rows(ui), [{
            title: '<b>Titel</b>', text: '<b>Titel</b>', badge: '<i>9</i>', colour: 'rgb(48, 96, 208)',
            elements: 0, drawn: false, disabled: false, buttons: ['<b>Titel</b><i>9</i>'],
        }]);
        // It follows "Eins", before "Zwei".
        const order = await ui.page.evaluate(() => [...document.querySelectorAll('#rows .row')].map((r) => r.textContent).slice(-3));
        assert.deepEqual(order, ['EinsEntfernen', '<b>Titel</b><i>9</i>', 'ZweiEntfernen']);
        assert.deepEqual(ui.errors, []);
    });

    it('takes only valid values: a PNG icon is drawn, anything else leaves the mark', async (t) => {
        const cases = [
            [{ icon: RED }, true],
            [{ icon: 'javascript:alert(1)' }, false],
            [{ icon: 'data:image/png;base64,AAAA' }, false],
            [{ icon: 'data:image/svg+xml;base64,PHN2Zz4=' }, false],
        ];
        for (const [fields, drawn] of cases) {
            const ui = await shown(t, [state(fields)]);
            await ui.page.waitForFunction((want) => {
                const mark = document.querySelector('#rows .act canvas');
                return mark && (mark.className !== 'none') === want;
            }, drawn);
            assert.equal((await rows(ui))[0].drawn, drawn, JSON.stringify(fields));
            await ui.close();
        }
    });

    it('ignores state that is not an extension action, and a bad colour keeps the own one', async (t) => {
        const ui = await shown(t, [['action', '{'], ['action', '[]'], ['action', JSON.stringify({ id: 5 })],
            state({ badge: 'x', color: [1, 2, 300, 4] })]);
        const [row] = await rows(ui);
        assert.equal(row.badge, 'x');
        assert.equal(row.colour, 'rgb(214, 190, 255)');
        assert.equal((await rows(ui)).length, 1);
    });

    it('a click posts action with the row\'s top; "Optionen" posts options; a disabled one nothing', async (t) => {
        const ui = await shown(t, [state({ options: true })]);
        const top = await ui.page.evaluate(() => Math.round(document.querySelector('#rows .act').getBoundingClientRect().top));
        assert.deepEqual(await ui.during(() => ui.page.click('#rows .act')), [`action ${top} k1`]);
        assert.deepEqual(await ui.during(() => ui.clickText('#rows .row.action button', 'Optionen')), ['options 0 k1']);
        await ui.receive(state({ enabled: false }));
        const [row] = await rows(ui);
        assert.equal(row.disabled, true);
        assert.deepEqual(row.buttons, ['T']);
        assert.deepEqual(await ui.during(() => ui.page.click('#rows .act', { force: true })), []);
    });

    it('a change while another view is shown waits for the next look at "Erweiterungen"', async (t) => {
        const ui = await shown(t, []);
        await ui.page.evaluate(() => panelOpen('Verlauf'));
        await ui.receive(state({ badge: '3' }));
        assert.equal(await ui.page.evaluate(() => document.querySelectorAll('.row.action').length), 0);
        await ui.page.evaluate(() => panelOpen('Erweiterungen'));
        await ui.receive(['items', JSON.stringify([['Eins', 'k1']])]);
        assert.equal((await rows(ui))[0].badge, '3');
    });
});
