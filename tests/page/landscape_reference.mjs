// An independent drawing of the start-page landscape, written from the described sequence of
// random draws. It runs inside the browser (passed to page.evaluate) and paints onto the
// given 2-D context, so that the page's canvas can be compared with it.
export function paintReference(ctx) {
    const W = 1600;
    const H = 940;
    let seed = 381;
    const r = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    const vertical = (y0, y1, colours) => {
        const g = ctx.createLinearGradient(0, y0, 0, y1);
        colours.forEach((c, k) => g.addColorStop(k / (colours.length - 1), c));
        return g;
    };
    const fill = (style, x = 0, y = 0, w = W, h = H) => {
        ctx.fillStyle = style;
        ctx.fillRect(x, y, w, h);
    };
    const shape = (style, points) => {
        ctx.fillStyle = style;
        ctx.beginPath();
        ctx.moveTo(points[0][0], points[0][1]);
        for (const [x, y] of points.slice(1)) ctx.lineTo(x, y);
        ctx.closePath();
        ctx.fill();
    };

    fill(vertical(0, 760, ['#191b42', '#403563', '#79507b', '#df777e', '#ffad76']));
    const glow = ctx.createRadialGradient(1310, 570, 15, 1310, 570, 535);
    glow.addColorStop(0, '#ffb96a');
    glow.addColorStop(0.28, '#ff8b525c');
    glow.addColorStop(1, '#ff866000');
    fill(glow);
    for (let i = 0; i < 240; i++) {
        const x = r() * W;
        const y = r() * 290;
        fill('#fff5', x, y, 1 + r(), 1);
    }
    for (let i = 0; i < 74; i++) {
        const x = r() * 1900 - 200;
        const y = 260 + r() * 310;
        ctx.fillStyle = '#ff998c25';
        ctx.beginPath();
        ctx.moveTo(x, y);
        ctx.quadraticCurveTo(x + 95, y + 5, x + 320, y - 65 * r());
        ctx.lineTo(x + 85, y + 4);
        ctx.closePath();
        ctx.fill();
    }
    ctx.fillStyle = '#ffce88';
    ctx.beginPath();
    ctx.arc(1310, 570, 31, 0, Math.PI * 2);
    ctx.fill();

    const ridge = (heights, colour, rough) => {
        const points = [];
        const split = (x0, y0, x1, y1, s) => {
            if (x1 - x0 < 2) {
                points.push([x0, y0]);
                return;
            }
            const m = (x0 + x1) / 2;
            const n = (y0 + y1) / 2 + (r() - 0.5) * s;
            split(x0, y0, m, n, s * 0.61);
            split(m, n, x1, y1, s * 0.61);
        };
        for (let i = 1; i <= 12; i++) split(((i - 1) * W) / 12, heights[i - 1], (i * W) / 12, heights[i], rough);
        shape(colour, [[0, H], ...points, [W, H]]);
        return points;
    };
    const ridges = [
        [[435, 506, 472, 515, 548, 490, 556, 584, 595, 602, 620, 592, 558], '#b36075', 38],
        [[500, 446, 540, 524, 577, 550, 593, 635, 613, 648, 619, 646, 579], '#874e72', 30],
        [[478, 411, 501, 576, 616, 650, 671, 644, 681, 656, 620, 639, 600], '#633f69', 37],
        [[463, 495, 560, 606, 637, 690, 704, 677, 667, 676, 681, 642, 617], '#43315b', 21],
        [[510, 535, 608, 659, 688, 743, 718, 705, 719, 700, 683, 675, 641], '#2e234b', 18],
    ];
    ridge(...ridges[0]);
    ridge(...ridges[1]);
    const third = ridge(...ridges[2]);
    for (const [x, y] of third) {
        if (y >= 535) continue;
        const cx = x + 35 + r() * 55;
        const cy = y + 20 + r() * 95;
        shape('#c6819225', [[x, y], [x + 10, y + 8], [cx, cy]]);
    }
    ridge(...ridges[3]);
    ridge(...ridges[4]);

    fill(vertical(754, 940, ['#704065', '#261e40']), 0, 754, W, H);
    for (let i = 0; i < 2900; i++) {
        const x = r() * W;
        const y = r() * 186;
        const q = r();
        const colour = Math.abs(x - 1310) < q * (28 + 0.65 * y) ? '#ffa05d64' : r() < 0.6 ? '#150d2a24' : '#dd84991c';
        const w = 3 + r() * 110;
        const h = r() * 2;
        fill(colour, x, 754 + y, w, h);
    }

    const pine = (x, y, h) => {
        fill('#0e0b1c', x - 0.009 * h, y - h, 0.018 * h, h);
        for (let j = 0; j < 57; j++) {
            const t = r() * 0.93;
            const b = y - h + h * t;
            const v = r();
            const w = h * (0.02 + 0.18 * t) * (0.32 + v * 0.68) * (j % 2 ? 1 : -1);
            const points = [[x, b - 4]];
            for (let k = 1; k <= 9; k++) points.push([x + (w * k) / 9, b + Math.abs(w) * (0.2 + r() * 0.32) * k / 9]);
            points.push([x, b + 0.06 * h]);
            shape('#0f0b1cef', points);
        }
    };
    for (let i = 0; i < 100; i++) {
        const x = r() * 375;
        const p = r();
        pine(x, 970, Math.max(20, (390 - x) * p * 0.85));
    }
    for (let i = 0; i < 60; i++) {
        const x = r() * 240;
        const p = r();
        pine(W - x, 970, (255 - x) * p * 0.95);
    }
    pine(36, 965, 585);
    pine(151, 950, 321);
    pine(1570, 980, 240);
    return seed;
}
