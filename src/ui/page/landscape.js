// The landscape: a fixed-seed Park–Miller sequence, so every start paints the same picture.
function landscape() {
  const W = 1600, H = 940, c = dom.lake.getContext('2d', { alpha: false });
  let seed = 381;
  const r = () => (seed = seed * 16807 % 2147483647) / 2147483647;
  const fill = (style, x = 0, y = 0, w = W, h = H) => { c.fillStyle = style; c.fillRect(x, y, w, h); };
  const vertical = (y0, y1, ...colours) => {
    const g = c.createLinearGradient(0, y0, 0, y1);
    colours.forEach((k, i) => g.addColorStop(i / (colours.length - 1), k));
    return g;
  };
  const ridge = (a, colour, rough) => {
    const pts = [];
    const split = (x0, y0, x1, y1, s) => {
      if (x1 - x0 < 2) { pts.push(x0, y0); return; }
      const m = (x0 + x1) / 2, n = (y0 + y1) / 2 + (r() - 0.5) * s;
      split(x0, y0, m, n, s * 0.61);
      split(m, n, x1, y1, s * 0.61);
    };
    for (let i = 1; i <= 12; i++) split((i - 1) * W / 12, a[i - 1], i * W / 12, a[i], rough);
    c.beginPath();
    c.moveTo(0, H);
    for (let k = 0; k < pts.length; k += 2) c.lineTo(pts[k], pts[k + 1]);
    c.lineTo(W, H);
    c.closePath();
    c.fillStyle = colour;
    c.fill();
    return pts;
  };
  const pine = (x, y, h) => {
    fill('#0e0b1c', x - 0.009 * h, y - h, 0.018 * h, h);
    c.fillStyle = '#0f0b1cef';
    for (let j = 0; j < 57; j++) {
      const t = r() * 0.93, b = y - h + h * t;
      let w = h * (0.02 + 0.18 * t) * (0.32 + r() * 0.68);
      if (j % 2 === 0) w = -w;
      const aw = Math.abs(w);
      c.beginPath();
      c.moveTo(x, b - 4);
      for (let k = 1; k <= 9; k++) c.lineTo(x + w * k / 9, b + aw * (0.2 + r() * 0.32) * k / 9);
      c.lineTo(x, b + 0.06 * h);
      c.closePath();
      c.fill();
    }
  };

  fill(vertical(0, 760, '#191b42', '#403563', '#79507b', '#df777e', '#ffad76'));
  const glow = c.createRadialGradient(1310, 570, 15, 1310, 570, 535);
  glow.addColorStop(0, '#ffb96a');
  glow.addColorStop(0.28, '#ff8b525c');
  glow.addColorStop(1, '#ff866000');
  fill(glow);
  c.fillStyle = '#fff5';
  for (let k = 0; k < 240; k++) {
    const x = r() * W, y = r() * 290, w = 1 + r();
    c.fillRect(x, y, w, 1);
  }
  c.fillStyle = '#ff998c25';
  for (let k = 0; k < 74; k++) {
    const x = r() * 1900 - 200, y = 260 + r() * 310;
    c.beginPath();
    c.moveTo(x, y);
    c.quadraticCurveTo(x + 95, y + 5, x + 320, y - 65 * r());
    c.lineTo(x + 85, y + 4);
    c.closePath();
    c.fill();
  }
  c.beginPath();
  c.arc(1310, 570, 31, 0, 2 * Math.PI);
  c.fillStyle = '#ffce88';
  c.fill();
  ridge([435, 506, 472, 515, 548, 490, 556, 584, 595, 602, 620, 592, 558], '#b36075', 38);
  ridge([500, 446, 540, 524, 577, 550, 593, 635, 613, 648, 619, 646, 579], '#874e72', 30);
  const third = ridge([478, 411, 501, 576, 616, 650, 671, 644, 681, 656, 620, 639, 600], '#633f69', 37);
  c.fillStyle = '#c6819225';
  for (let k = 0; k < third.length; k += 2) {
    const x = third[k], y = third[k + 1];
    if (y >= 535) continue;
    c.beginPath();
    c.moveTo(x, y);
    c.lineTo(x + 10, y + 8);
    c.lineTo(x + 35 + r() * 55, y + 20 + r() * 95);
    c.closePath();
    c.fill();
  }
  ridge([463, 495, 560, 606, 637, 690, 704, 677, 667, 676, 681, 642, 617], '#43315b', 21);
  ridge([510, 535, 608, 659, 688, 743, 718, 705, 719, 700, 683, 675, 641], '#2e234b', 18);
  fill(vertical(754, 940, '#704065', '#261e40'), 0, 754, W, H);
  for (let k = 0; k < 2900; k++) {
    const x = r() * W, y = r() * 186;
    const colour = Math.abs(x - 1310) < r() * (28 + 0.65 * y) ? '#ffa05d64' : r() < 0.6 ? '#150d2a24' : '#dd84991c';
    const w = 3 + r() * 110, h = r() * 2;
    fill(colour, x, 754 + y, w, h);
  }
  for (let k = 0; k < 100; k++) {
    const x = r() * 375, p = r();
    pine(x, 970, Math.max(20, (390 - x) * p * 0.85));
  }
  for (let k = 0; k < 60; k++) {
    const x = r() * 240, p = r();
    pine(W - x, 970, (255 - x) * p * 0.95);
  }
  pine(36, 965, 585);
  pine(151, 950, 321);
  pine(1570, 980, 240);
}
