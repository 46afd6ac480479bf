// The drawing of one program: a canvas redrawn from per-tool paths, so that a
// hundred thousand hits cost a handful of fill calls per frame.
(async function () {
  'use strict';

  // A long scene and a long text stand deflated (zlib's raw deflate) in
  // base64: {"deflated": ...}.
  async function inflated(b64) {
    const bin = atob(b64), bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'))).text();
  }
  const sceneData = JSON.parse(document.getElementById('vendra-scene').textContent);
  const scene = sceneData.deflated !== undefined ? JSON.parse(await inflated(sceneData.deflated)) : sceneData;
  const HIT = 8, PATH = 13, PT = 6;  // numbers per item in the flat arrays
  // The scene's lengths are mm; its texts give them in the program's units.
  const UNIT = scene.unit_mm || 1;
  // Its long lists come as columns of differences of whole quanta (a
  // thousandth for lengths and angles, 1e-5 s for times), and values that
  // repeat as pairs of value and count.
  const LQ = 1000, TQ = 100000;
  function sums(column, quantum) {
    const out = new Float64Array(column.length);
    let v = 0;
    for (let i = 0; i < column.length; i++) { v += column[i]; out[i] = v / quantum; }
    return out;
  }
  // Differences that come as pairs of the difference and its count.
  function deltaRuns(column, quantum) {
    let n = 0;
    for (let i = 1; i < column.length; i += 2) n += column[i];
    const out = new Float64Array(n);
    let v = 0, k = 0;
    for (let i = 0; i + 1 < column.length; i += 2) for (let c = 0; c < column[i + 1]; c++) { v += column[i]; out[k++] = v / quantum; }
    return out;
  }
  function runs(column, n) {
    const out = new Float64Array(n);
    for (let i = 0, k = 0; i + 1 < column.length; i += 2) for (let c = 0; c < column[i + 1] && k < n; c++) out[k++] = column[i];
    return out;
  }
  // The program's text: a string, or a long one deflated, which the page
  // reads back after its first frame; its lines are blank until then.
  const textData = JSON.parse(document.getElementById('vendra-text').textContent);
  const lines = typeof textData === 'string' ? (scene.line_count ? textData.split('\n') : []) : new Array(scene.line_count).fill('');

  const stepLines = deltaRuns(scene.step_lines, 1);
  const lineOfStep = (step) => (step >= 0 && step < stepLines.length ? stepLines[step] : 0);
  const hits = (function () {
    const c = scene.hits, n = c.count, out = new Float64Array(n * HIT);
    const tool = runs(c.tool, n), side = runs(c.side, n);
    const x = sums(c.x, LQ), y = sums(c.y, LQ), angle = deltaRuns(c.angle, LQ), step = deltaRuns(c.step, 1), time = sums(c.time, TQ);
    for (let i = 0; i < n; i++) {
      const o = i * HIT;
      out[o] = x[i]; out[o + 1] = y[i]; out[o + 2] = tool[i]; out[o + 3] = angle[i];
      out[o + 4] = lineOfStep(step[i]); out[o + 5] = step[i]; out[o + 6] = side[i]; out[o + 7] = time[i];
    }
    return out;
  })();
  // What each path's strokes remove, for tools that are not round: pieces of
  // [radius, x, y, x, y, ...], as the checks take them.
  const outlines = [];
  const paths = (function () {
    const c = scene.paths, n = c.count, out = new Float64Array(n * PATH);
    const kind = runs(c.kind, n), tool = runs(c.tool, n), step = deltaRuns(c.step, 1);
    const cols = ['x0', 'y0', 'x1', 'y1', 'r', 'start', 'sweep'].map((k) => sums(c[k], LQ));
    const time = sums(c.time, TQ), end = sums(c.end, TQ);
    const pieces = runs(c.pieces, n), radius = sums(c.radius, LQ), xy = c.xy;
    let nPieces = 0;
    for (let i = 0; i + 1 < c.corners.length; i += 2) nPieces += c.corners[i + 1];
    const corners = runs(c.corners, nPieces);
    // A piece's corners from where the two pieces before it lead when they
    // have as many, else from the piece before's, else from its own corner
    // before.
    let piece = 0, at = 0, before = [], earlier = [];
    for (let i = 0; i < n; i++) {
      const o = i * PATH;
      out[o] = kind[i]; out[o + 1] = tool[i];
      for (let k = 0; k < 7; k++) out[o + 2 + k] = cols[k][i];
      out[o + 9] = lineOfStep(step[i]); out[o + 10] = step[i]; out[o + 11] = time[i]; out[o + 12] = end[i];
      const list = [];
      for (let p = 0; p < pieces[i]; p++, piece++) {
        const m = 2 * corners[piece], q = new Array(m);
        const one = before.length === m, two = one && earlier.length === m;
        for (let k = 0; k < m; k++) q[k] = xy[at++] + (two ? 2 * before[k] - earlier[k] : one ? before[k] : k >= 2 ? q[k - 2] : 0);
        earlier = before; before = q;
        list.push([radius[piece]].concat(q.map((v) => v / LQ)));
      }
      outlines.push(list);
    }
    return out;
  })();
  const travel = (function () {
    const c = scene.travel, n = c.count, out = new Float64Array(n * PT);
    const kind = runs(c.kind, n), x = sums(c.x, LQ), y = sums(c.y, LQ), step = deltaRuns(c.step, 1);
    for (let i = 0, h = 0, k = 0; i < n; i++) {
      const o = i * PT;
      if (kind[i] === 0) {
        const q = h++ * HIT;
        out[o] = hits[q]; out[o + 1] = hits[q + 1]; out[o + 3] = hits[q + 5]; out[o + 4] = 1;
      } else {
        out[o] = x[k]; out[o + 1] = y[k]; out[o + 3] = step[k]; out[o + 4] = kind[i] === 1 ? 1 : 0; k++;
      }
      out[o + 2] = lineOfStep(out[o + 3]);
    }
    return out;
  })();
  // The warnings told on the page, and the lines of all of them.
  const moreWarningLines = deltaRuns(scene.more_warning_lines, 1);
  const warningCount = scene.warning_count;
  const tools = scene.tools;
  // Runs of hits too dense to draw hit by hit (docs/picture.md), each one
  // shape: the cells of a grid that its hits touch, grown by the tool's size,
  // with its count. Each cell shows from the first step that punches in it.
  const cells = scene.cells || { x0: 0, y0: 0, size: 1, across: 1 };
  const regions = (scene.regions || []).map((r) => {
    const steps = Array.from(deltaRuns(r.steps, 1)), counts = Array.from(runs(r.counts, steps.length));
    const spans = [];
    for (let i = 0, end = 0; i + 2 < r.cells.length; i += 3) {
      const key = end + r.cells[i];
      spans.push([key, r.cells[i + 1], steps[0] + r.cells[i + 2]]);
      end = key + r.cells[i + 1];
    }
    return { tool: r.tool, side: r.side, count: r.count, box: r.box, time: r.time, steps, counts, spans, path: null, builtTo: -1 };
  });
  const regionHits = regions.reduce((n, r) => n + r.count, 0);
  const nHits = hits.length / HIT, nPaths = paths.length / PATH, nTravel = travel.length / PT;
  const steps = scene.steps;
  // The machine's clock: when each step begins, and the whole program's time.
  const stepTimes = sums(scene.step_times, TQ);
  const total = scene.timing ? scene.timing.total : 0;
  const TICKS = 100;  // slider positions per second

  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas'), ctx = canvas.getContext('2d');
  const tip = $('tip'), textBox = $('text'), textBody = $('text-body');
  const slider = $('step');

  // 1. The extent that the first view shows: the sheet and what the program
  //    punches (the table and the moves only when there is nothing else), and
  //    the size of the markers of tools without a known outline.
  const box = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  const grow = (x, y) => {
    if (x < box.x0) box.x0 = x; if (x > box.x1) box.x1 = x;
    if (y < box.y0) box.y0 = y; if (y > box.y1) box.y1 = y;
  };
  if (scene.sheet) { grow(0, 0); grow(scene.sheet[0], scene.sheet[1]); }
  for (let i = 0; i < nHits; i++) grow(hits[i * HIT], hits[i * HIT + 1]);
  for (const r of regions) { grow(r.box[0], r.box[1]); grow(r.box[2], r.box[3]); }
  for (let i = 0; i < nPaths; i++) {
    const o = i * PATH;
    if (paths[o] === 0) { grow(paths[o + 2], paths[o + 3]); grow(paths[o + 4], paths[o + 5]); }
    else { const r = paths[o + 6]; grow(paths[o + 2] - r, paths[o + 3] - r); grow(paths[o + 2] + r, paths[o + 3] + r); }
  }
  if (!(box.x1 >= box.x0)) {
    if (scene.table) { grow(0, 0); grow(scene.table[0], scene.table[1]); }
    for (let i = 0; i < nTravel; i++) grow(travel[i * PT], travel[i * PT + 1]);
  }
  if (!(box.x1 >= box.x0)) { box.x0 = 0; box.y0 = 0; box.x1 = 100; box.y1 = 100; }
  const span = Math.max(box.x1 - box.x0, box.y1 - box.y0, 1);
  const marker = span / 120;
  for (const k of scene.clamp_shifts) for (const c of scene.clamps) grow(c + k[0], -span * 0.04);
  for (const t of tools) {
    if (t.shape === 'special' || t.shape === 'unknown' || !(t.width > 0)) { t.w = marker; t.h = marker; t.marker = true; }
    else { t.w = t.width; t.h = t.shape === 'round' ? t.width : (t.height > 0 ? t.height : t.width); }
    t.reach = t.shape === 'round' && !t.marker ? t.w / 2 : Math.hypot(t.w, t.h) / 2;
  }

  // 2. Outlines. Built in sheet coordinates; the view transform flips Y.
  //    Each outline ends where it began instead of closePath, which costs
  //    Chromium's Path2D time that grows with the path.
  const DEG = Math.PI / 180;
  function addShape(p, t, x, y, a) {
    if (t.marker) {
      const m = t.w / 2;
      p.moveTo(x + m, y); p.lineTo(x, y + m); p.lineTo(x - m, y); p.lineTo(x, y - m); p.lineTo(x + m, y);
      return;
    }
    if (t.shape === 'round') { const r = t.w / 2; p.moveTo(x + r, y); p.arc(x, y, r, 0, 2 * Math.PI); return; }
    const c = Math.cos(a * DEG), s = Math.sin(a * DEG);
    if (t.shape === 'oblong' && t.w !== t.h) {
      // Two half circles on the long axis.
      const along = t.w > t.h, r = (along ? t.h : t.w) / 2, l = Math.abs(t.w - t.h) / 2;
      const ax = along ? c : -s, ay = along ? s : c, base = Math.atan2(ay, ax);
      p.moveTo(x + ax * l - ay * r, y + ay * l + ax * r);
      p.arc(x + ax * l, y + ay * l, r, base + Math.PI / 2, base - Math.PI / 2, true);
      p.lineTo(x - ax * l + ay * r, y - ay * l - ax * r);
      p.arc(x - ax * l, y - ay * l, r, base - Math.PI / 2, base + Math.PI / 2, true);
      p.lineTo(x + ax * l - ay * r, y + ay * l + ax * r);
      return;
    }
    const hw = t.w / 2, hh = t.h / 2;
    p.moveTo(x + c * hw - s * hh, y + s * hw + c * hh);
    p.lineTo(x - c * hw - s * hh, y - s * hw + c * hh);
    p.lineTo(x - c * hw + s * hh, y - s * hw - c * hh);
    p.lineTo(x + c * hw + s * hh, y + s * hw - c * hh);
    p.lineTo(x + c * hw - s * hh, y + s * hw + c * hh);
  }
  function insideShape(t, i, px, py) {
    const o = i * HIT, a = hits[o + 3] * DEG;
    const dx = px - hits[o], dy = py - hits[o + 1];
    const u = dx * Math.cos(a) + dy * Math.sin(a), v = -dx * Math.sin(a) + dy * Math.cos(a);
    if (t.marker) return Math.abs(u) + Math.abs(v) <= t.w / 2;
    if (t.shape === 'round') return u * u + v * v <= t.w * t.w / 4;
    if (t.shape === 'oblong') {
      const along = t.w >= t.h, r = (along ? t.h : t.w) / 2, l = Math.abs(t.w - t.h) / 2;
      const q = along ? Math.max(Math.abs(u) - l, 0) : Math.abs(u), w = along ? Math.abs(v) : Math.max(Math.abs(v) - l, 0);
      return q * q + w * w <= r * r;
    }
    return Math.abs(u) <= t.w / 2 && Math.abs(v) <= t.h / 2;
  }
  // The band that a tool sweeps along a direction (degrees).
  function sweptWidth(t, dir) {
    if (t.shape === 'round' || t.marker) return t.w;
    const d = dir * DEG;
    return Math.abs(t.w * Math.sin(d)) + Math.abs(t.h * Math.cos(d));
  }
  function pathDirection(o) {
    if (paths[o] === 0) return Math.atan2(paths[o + 5] - paths[o + 3], paths[o + 4] - paths[o + 2]) / DEG;
    return paths[o + 7] + paths[o + 8] / 2 + 90;
  }

  // 3. State of the view.
  const view = { s: 1, tx: 0, ty: 0 };
  const shown = tools.map(() => true);
  let showMoves = true;
  let upTo = steps;          // items with a step below this are drawn
  let selLine = -1, selHits = [], selPaths = [], selRegions = [];
  let built = { hits: 0, paths: 0 };
  let toolPaths = [], nibblePaths = [], piecePaths = [], drawnPerTool = tools.map(() => 0);
  let lastRenderMs = 0, lastFrameMs = 0;

  function firstAtStep(arr, stride, stepOffset, n, v) {
    let lo = 0, hi = n;
    while (lo < hi) { const m = (lo + hi) >> 1; if (arr[m * stride + stepOffset] < v) lo = m + 1; else hi = m; }
    return lo;
  }

  // 4. Per-tool paths of the items shown, one for each tile of a grid over
  //    the drawing, so that a zoomed-in frame fills only the tiles in sight;
  //    extended in place while the program plays forward.
  const TILES = 32;
  const tileW = (box.x1 - box.x0) / TILES || 1, tileH = (box.y1 - box.y0) / TILES || 1;
  const tileOf = (x, y) => {
    const a = Math.max(0, Math.min(TILES - 1, Math.floor((x - box.x0) / tileW)));
    const b = Math.max(0, Math.min(TILES - 1, Math.floor((y - box.y0) / tileH)));
    return b * TILES + a;
  };
  // Hits outside the box (none but in a tile at its edge) count as in sight.
  function tileInSight(k, reach, v) {
    const a = k % TILES, b = (k - a) / TILES;
    const x0 = a === 0 ? -Infinity : box.x0 + a * tileW - reach, x1 = a === TILES - 1 ? Infinity : box.x0 + (a + 1) * tileW + reach;
    const y0 = b === 0 ? -Infinity : box.y0 + b * tileH - reach, y1 = b === TILES - 1 ? Infinity : box.y0 + (b + 1) * tileH + reach;
    return x1 >= v.x0 && x0 <= v.x1 && y1 >= v.y0 && y0 <= v.y1;
  }
  function buildShapes() {
    const nh = firstAtStep(hits, HIT, 5, nHits, upTo);
    const np = firstAtStep(paths, PATH, 10, nPaths, upTo);
    if (nh < built.hits || np < built.paths || toolPaths.length === 0) {
      toolPaths = tools.map(() => new Map());
      nibblePaths = tools.map(() => new Map());
      piecePaths = tools.map(() => new Map());
      drawnPerTool = tools.map(() => 0);
      built = { hits: 0, paths: 0 };
      for (const r of regions) r.drawn = 0;
    }
    for (let i = built.hits; i < nh; i++) {
      const o = i * HIT, ti = hits[o + 2];
      // Even keys: the face the program began on; odd: the other face, after
      // a flip or turn, drawn in outline.
      const k = tileOf(hits[o], hits[o + 1]) * 2 + (hits[o + 6] > 0 ? 1 : 0);
      let p = toolPaths[ti].get(k);
      if (!p) { p = new Path2D(); toolPaths[ti].set(k, p); }
      addShape(p, tools[ti], hits[o], hits[o + 1], hits[o + 3]);
      drawnPerTool[ti]++;
    }
    for (let i = built.paths; i < np; i++) {
      const o = i * PATH, ti = paths[o + 1], t = tools[ti];
      if (outlines[i] && outlines[i].length) {
        for (const piece of outlines[i]) {
          let p = piecePaths[ti].get(piece[0]);
          if (!p) { p = new Path2D(); piecePaths[ti].set(piece[0], p); }
          tracePiece(p, piece);
        }
        continue;
      }
      const w = Math.round(sweptWidth(t, pathDirection(o)) * 1000) / 1000;
      let p = nibblePaths[ti].get(w);
      if (!p) { p = new Path2D(); nibblePaths[ti].set(w, p); }
      traceCentre(p, o);
    }
    built = { hits: nh, paths: np };
    for (const r of regions) {
      const t = tools[r.tool];
      let drawn = 0;
      for (let k = 0; k < r.steps.length && r.steps[k] < upTo; k++) drawn += r.counts[k];
      drawnPerTool[r.tool] += drawn - (r.drawn || 0);
      r.drawn = drawn;
      const to = Math.min(upTo, r.steps[r.steps.length - 1] + 1);
      if (r.builtTo === to) continue;
      r.path = regionPath(r, t, to);
      r.builtTo = to;
    }
    updateLegendCounts();
  }
  // A dense run's cells that show before step `to`: each span of a row as
  // one rectangle, grown by the tool's half size.
  function regionPath(r, t, to) {
    const p = new Path2D(), gx = Math.max(t.w, t.h) / 2, size = cells.size;
    for (const [key, len, step] of r.spans) {
      if (step >= to) continue;
      const col = key % cells.across, row = (key - col) / cells.across;
      p.rect(cells.x0 + col * size - gx, cells.y0 + row * size - gx, len * size + 2 * gx, size + 2 * gx);
    }
    return p;
  }
  function regionShown(r) { return shown[r.tool] && r.steps[0] < upTo; }
  const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u2009');
  // A piece: its corners, closed by returning to the first.
  function tracePiece(p, piece) {
    p.moveTo(piece[1], piece[2]);
    for (let k = 3; k + 1 < piece.length; k += 2) p.lineTo(piece[k], piece[k + 1]);
    p.lineTo(piece[1], piece[2]);
  }
  // Fills the pieces, and grows them by their radius with a stroke of round
  // joins (an oblong's ends).
  function drawPieces(map, px, grow) {
    for (const [r, p] of map) {
      ctx.fill(p);
      if (r > 0 || grow > 0) { ctx.lineJoin = 'round'; ctx.lineWidth = Math.max(2 * r + grow, px); ctx.stroke(p); }
    }
  }
  function traceCentre(p, o) {
    if (paths[o] === 0) { p.moveTo(paths[o + 2], paths[o + 3]); p.lineTo(paths[o + 4], paths[o + 5]); return; }
    const cx = paths[o + 2], cy = paths[o + 3], r = paths[o + 6];
    const a0 = paths[o + 7] * DEG, a1 = (paths[o + 7] + paths[o + 8]) * DEG;
    p.moveTo(cx + r * Math.cos(a0), cy + r * Math.sin(a0));
    p.arc(cx, cy, r, a0, a1, paths[o + 8] < 0);
  }

  // 5. Drawing.
  function fit() {
    const w = canvas.clientWidth || 800, h = canvas.clientHeight || 600;
    // Beside the legend while that leaves the drawing most of the width.
    const legend = $('legend');
    let left = legend.hidden ? 0 : legend.offsetLeft + legend.offsetWidth + 8;
    if (left > w * 0.4) left = 0;
    const bw = Math.max(box.x1 - box.x0, 1e-6), bh = Math.max(box.y1 - box.y0, 1e-6);
    view.s = Math.min((w - left) / bw, h / bh) * 0.92;
    view.tx = left + (w - left) / 2 - (box.x0 + bw / 2) * view.s;
    view.ty = h / 2 + (box.y0 + bh / 2) * view.s;
  }
  const dpr = () => window.devicePixelRatio || 1;
  function sizeCanvas() {
    const d = dpr(), w = Math.max(1, Math.round(canvas.clientWidth * d)), h = Math.max(1, Math.round(canvas.clientHeight * d));
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; return true; }
    return false;
  }
  const toScreen = (x, y) => [x * view.s + view.tx, -y * view.s + view.ty];
  const toSheet = (X, Y) => [(X - view.tx) / view.s, -(Y - view.ty) / view.s];

  function sheetTransform() {
    const d = dpr();
    ctx.setTransform(d * view.s, 0, 0, -d * view.s, d * view.tx, d * view.ty);
  }
  function render() {
    const t0 = performance.now();
    sizeCanvas();
    const px = 1 / view.s;
    const [sx0, sy1] = toSheet(0, 0), [sx1, sy0] = toSheet(canvas.clientWidth, canvas.clientHeight);
    const sight = { x0: sx0, y0: sy0, x1: sx1, y1: sy1 };
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    sheetTransform();
    if (scene.table) {
      ctx.fillStyle = '#eef1f4';
      ctx.fillRect(0, 0, scene.table[0], scene.table[1]);
      ctx.setLineDash([6 * px, 4 * px]); ctx.lineWidth = px; ctx.strokeStyle = '#8c98a4';
      ctx.strokeRect(0, 0, scene.table[0], scene.table[1]); ctx.setLineDash([]);
    }
    if (scene.sheet) {
      ctx.fillStyle = '#dde3ea';
      ctx.fillRect(0, 0, scene.sheet[0], scene.sheet[1]);
      ctx.lineWidth = 1.5 * px; ctx.strokeStyle = '#5d6b78';
      ctx.strokeRect(0, 0, scene.sheet[0], scene.sheet[1]);
    }
    drawClamps(px);
    if (showMoves && nTravel > 1) {
      const n = firstAtStep(travel, PT, 3, nTravel, upTo);
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        const o = i * PT;
        // A point that a nibbled path led to starts afresh: the path is the way.
        if (i === 0 || !travel[o + 4]) ctx.moveTo(travel[o], travel[o + 1]); else ctx.lineTo(travel[o], travel[o + 1]);
      }
      ctx.lineWidth = px; ctx.strokeStyle = 'rgba(40,50,60,0.4)'; ctx.lineCap = 'butt'; ctx.stroke();
    }
    for (let ti = 0; ti < tools.length; ti++) {
      if (!shown[ti]) continue;
      ctx.strokeStyle = tools[ti].color;
      ctx.lineCap = tools[ti].shape === 'round' ? 'round' : 'butt';
      for (const [w, p] of nibblePaths[ti]) { ctx.lineWidth = Math.max(w, px); ctx.stroke(p); }
      ctx.fillStyle = tools[ti].color;
      drawPieces(piecePaths[ti], px, 0);
      ctx.lineJoin = 'miter';
    }
    for (let ti = 0; ti < tools.length; ti++) {
      if (!shown[ti]) continue;
      ctx.fillStyle = tools[ti].color;
      const r = tools[ti].reach;
      ctx.strokeStyle = tools[ti].color; ctx.lineWidth = 1.5 * px;
      for (const [k, p] of toolPaths[ti]) {
        if (!tileInSight(k >> 1, r, sight)) continue;
        if (k & 1) ctx.stroke(p); else ctx.fill(p);
      }
    }
    for (const r of regions) {
      if (!regionShown(r)) continue;
      const colour = tools[r.tool].color;
      if (r.side > 0) { ctx.strokeStyle = colour; ctx.lineWidth = 1.5 * px; ctx.stroke(r.path); }
      else { ctx.fillStyle = colour; ctx.fill(r.path); }
    }
    drawSelection(px);
    drawSymbols();
    drawScale();
    lastRenderMs = performance.now() - t0;
    cacheRender();
    // The canvas is painted after this function returns: the frame's true
    // cost shows at the next frame.
    requestAnimationFrame(() => { lastFrameMs = performance.now() - t0; });
  }
  function drawClamps(px) {
    if (!scene.clamps.length) return;
    const zone = scene.clamp_zone;
    // The jaws' size is the drawing's own; the dead zone is the machine's.
    const jaw = span * 0.03, reach = span * 0.012;
    // Where the clamps stand on the sheet now, and dashed where they stood
    // or will stand after the other repositions.
    let now = 0;
    scene.clamp_shifts.forEach((k, i) => { if (i === 0 || k[1] < upTo) now = i; });
    scene.clamp_shifts.forEach((k, i) => {
      for (const c0 of scene.clamps) {
        const c = c0 + k[0];
        if (i !== now) {
          ctx.setLineDash([3 * px, 2 * px]); ctx.lineWidth = px; ctx.strokeStyle = '#46505a';
          ctx.strokeRect(c - jaw / 2, -span * 0.03, jaw, span * 0.03); ctx.setLineDash([]);
          continue;
        }
        if (zone) {
          ctx.fillStyle = 'rgba(220,40,40,0.16)';
          ctx.fillRect(c - zone[0] / 2, 0, zone[0], zone[1]);
          ctx.setLineDash([4 * px, 3 * px]); ctx.lineWidth = px; ctx.strokeStyle = '#d03030';
          ctx.strokeRect(c - zone[0] / 2, 0, zone[0], zone[1]); ctx.setLineDash([]);
        }
        ctx.fillStyle = '#46505a';
        ctx.fillRect(c - jaw / 2, -span * 0.03, jaw, span * 0.03 + reach);
      }
    });
  }
  function drawSelection(px) {
    if (selLine < 0) return;
    for (const r of selRegions) {
      if (!regionShown(r)) continue;
      ctx.lineWidth = 3 * px; ctx.strokeStyle = '#111'; ctx.stroke(r.path);
      ctx.fillStyle = 'rgba(255,229,138,0.85)'; ctx.fill(r.path);
    }
    ctx.lineWidth = 3 * px; ctx.strokeStyle = '#111';
    const p = new Path2D();
    for (const i of selHits) {
      const o = i * HIT;
      if (hits[o + 5] < upTo) addShape(p, tools[hits[o + 2]], hits[o], hits[o + 1], hits[o + 3]);
    }
    ctx.stroke(p);
    ctx.fillStyle = 'rgba(255,229,138,0.85)';
    ctx.fill(p);
    for (const i of selPaths) {
      const o = i * PATH;
      if (paths[o + 10] >= upTo) continue;
      if (outlines[i] && outlines[i].length) {
        const byRadius = new Map();
        for (const piece of outlines[i]) {
          if (!byRadius.has(piece[0])) byRadius.set(piece[0], new Path2D());
          tracePiece(byRadius.get(piece[0]), piece);
        }
        ctx.strokeStyle = '#111'; ctx.fillStyle = '#111';
        drawPieces(byRadius, px, 4 * px);
        ctx.strokeStyle = 'rgba(255,229,138,0.95)'; ctx.fillStyle = 'rgba(255,229,138,0.95)';
        drawPieces(byRadius, px, 0);
        ctx.lineJoin = 'miter';
        continue;
      }
      const q = new Path2D(); traceCentre(q, o);
      ctx.lineWidth = Math.max(sweptWidth(tools[paths[o + 1]], pathDirection(o)), px) + 4 * px; ctx.strokeStyle = '#111'; ctx.stroke(q);
      ctx.lineWidth = Math.max(sweptWidth(tools[paths[o + 1]], pathDirection(o)), px); ctx.strokeStyle = 'rgba(255,229,138,0.95)'; ctx.stroke(q);
    }
  }
  const EVENT_STYLE = { reposition: ['#1f6fd1', 'R'], flip: ['#8a3fc7', 'F'], stop: ['#e07b00', 'S'], load: ['#2b8a3e', 'L'] };
  function symbolItems() {
    const out = [];
    for (const e of scene.events) if (e.step < upTo) out.push({ kind: e.kind, e });
    for (const w of scene.warnings) if (w.step < upTo && w.x !== null) out.push({ kind: 'warning', e: w });
    return out;
  }
  function drawSymbols() {
    const d = dpr();
    ctx.setTransform(d, 0, 0, d, 0, 0);
    // Each dense run's count, at the middle of its hits' box.
    ctx.font = 'bold 12px sans-serif'; ctx.textAlign = 'center'; ctx.textBaseline = 'middle'; ctx.lineJoin = 'round';
    for (const r of regions) {
      if (!regionShown(r)) continue;
      const [X, Y] = toScreen((r.box[0] + r.box[2]) / 2, (r.box[1] + r.box[3]) / 2), text = grouped(r.count) + ' hits';
      ctx.lineWidth = 4; ctx.strokeStyle = '#ffffff'; ctx.strokeText(text, X, Y);
      ctx.fillStyle = '#111111'; ctx.fillText(text, X, Y);
    }
    ctx.lineJoin = 'miter';
    ctx.font = 'bold 10px sans-serif'; ctx.textAlign = 'center'; ctx.textBaseline = 'middle';
    for (const it of symbolItems()) {
      const [X, Y] = toScreen(it.e.x, it.e.y);
      if (it.kind === 'warning') {
        ctx.beginPath(); ctx.moveTo(X, Y - 10); ctx.lineTo(X + 9, Y + 6); ctx.lineTo(X - 9, Y + 6); ctx.closePath();
        ctx.fillStyle = '#e02020'; ctx.fill(); ctx.lineWidth = 1; ctx.strokeStyle = '#fff'; ctx.stroke();
        ctx.fillStyle = '#fff'; ctx.fillText('!', X, Y + 1);
      } else {
        const [col, letter] = EVENT_STYLE[it.kind] || ['#555', '?'];
        ctx.beginPath(); ctx.arc(X, Y, 8, 0, 2 * Math.PI);
        ctx.fillStyle = col; ctx.fill(); ctx.lineWidth = 1.5; ctx.strokeStyle = '#fff'; ctx.stroke();
        ctx.fillStyle = '#fff'; ctx.fillText(letter, X, Y + 0.5);
      }
    }
  }
  // A round length of the program's units, about 120 pixels long.
  function drawScale() {
    const target = 120 / view.s / UNIT;
    const p = Math.pow(10, Math.floor(Math.log10(target)));
    const len = [1, 2, 5, 10].map((k) => k * p).filter((v) => v <= target).pop() || p;
    $('scale').innerHTML = '<span style="display:inline-block;height:4px;border:1px solid #4a5560;border-top:0;width:' +
      (len * UNIT * view.s).toFixed(0) + 'px"></span> ' + fmt(len) + ' ' + scene.units;
  }

  // The last full frame, so that a pan or zoom over a large drawing moves
  // a picture at once and redraws in full when the hand rests.
  const cache = document.createElement('canvas');
  let cacheView = null;
  function cacheRender() {
    cache.width = canvas.width; cache.height = canvas.height;
    cache.getContext('2d').drawImage(canvas, 0, 0);
    cacheView = { s: view.s, tx: view.tx, ty: view.ty };
  }
  function quickRender() {
    const d = dpr(), k = view.s / cacheView.s;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = '#ffffff'; ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(k, 0, 0, k, d * (view.tx - cacheView.tx * k), d * (view.ty - cacheView.ty * k));
    ctx.drawImage(cache, 0, 0);
  }
  let frame = 0, settle = 0;
  function redraw(moving) {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (moving && cacheView && (lastFrameMs > 30 || nHits + nPaths > 20000)) {
        quickRender();
        clearTimeout(settle);
        settle = setTimeout(() => redraw(false), 140);
      } else {
        render();
      }
    });
  }

  // 6. Finding what lies under the pointer: a grid over the hits.
  const grid = (function () {
    const n = Math.max(1, Math.min(512, Math.ceil(Math.sqrt(nHits / 4))));
    const gx0 = box.x0 - span * 0.01, gy0 = box.y0 - span * 0.01;
    const cw = (box.x1 - box.x0 + span * 0.02) / n, ch = (box.y1 - box.y0 + span * 0.02) / n;
    const cell = (v, v0, c) => Math.max(0, Math.min(n - 1, Math.floor((v - v0) / c)));
    const start = new Int32Array(n * n + 1);
    const each = (f) => {
      for (let i = 0; i < nHits; i++) {
        const o = i * HIT, r = tools[hits[o + 2]].reach;
        const a0 = cell(hits[o] - r, gx0, cw), a1 = cell(hits[o] + r, gx0, cw);
        const b0 = cell(hits[o + 1] - r, gy0, ch), b1 = cell(hits[o + 1] + r, gy0, ch);
        for (let b = b0; b <= b1; b++) for (let a = a0; a <= a1; a++) f(b * n + a, i);
      }
    };
    each((c) => { start[c + 1]++; });
    for (let c = 0; c < n * n; c++) start[c + 1] += start[c];
    const fill = start.slice(0, n * n), items = new Int32Array(start[n * n]);
    each((c, i) => { items[fill[c]++] = i; });
    return {
      near(x, y, tol, f) {
        const a0 = cell(x - tol, gx0, cw), a1 = cell(x + tol, gx0, cw), b0 = cell(y - tol, gy0, ch), b1 = cell(y + tol, gy0, ch);
        for (let b = b0; b <= b1; b++) for (let a = a0; a <= a1; a++) {
          const c = b * n + a;
          for (let k = start[c]; k < start[c + 1]; k++) f(items[k]);
        }
      },
    };
  })();

  function pick(X, Y) {
    for (const it of symbolItems().reverse()) {
      const [sx, sy] = toScreen(it.e.x, it.e.y);
      if (Math.hypot(sx - X, sy - Y) <= 10) return it.kind === 'warning' ? { warning: it.e } : { event: it.e };
    }
    const [x, y] = toSheet(X, Y), tol = 5 / view.s;
    let best = -1, bestD = Infinity;
    grid.near(x, y, tol, (i) => {
      const o = i * HIT, ti = hits[o + 2];
      if (!shown[ti] || hits[o + 5] >= upTo) return;
      if (insideShape(tools[ti], i, x, y)) { if (bestD > 0 || i > best) { best = i; bestD = 0; } return; }
      const d = Math.hypot(hits[o] - x, hits[o + 1] - y);
      if (d <= tol && d < bestD) { best = i; bestD = d; }
    });
    if (best >= 0) return { hit: best };
    for (let k = regions.length - 1; k >= 0; k--) {
      const r = regions[k];
      if (regionShown(r) && inRegion(r, x, y, tol)) return { region: k };
    }
    for (let i = nPaths - 1; i >= 0; i--) {
      const o = i * PATH, ti = paths[o + 1];
      if (!shown[ti] || paths[o + 10] >= upTo) continue;
      if (outlines[i] && outlines[i].length) {
        if (outlines[i].some((piece) => distanceToPiece(piece, x, y) <= piece[0] + tol)) return { path: i };
        continue;
      }
      if (distanceToPath(o, x, y) <= sweptWidth(tools[ti], pathDirection(o)) / 2 + tol) return { path: i };
    }
    return null;
  }
  // Whether a point lies on a dense run's shape, as far as it shows.
  function inRegion(r, x, y, tol) {
    const t = tools[r.tool], g = Math.max(t.w, t.h) / 2 + tol, size = cells.size;
    if (x < r.box[0] - g - size || x > r.box[2] + g + size || y < r.box[1] - g - size || y > r.box[3] + g + size) return false;
    for (const [key, len, step] of r.spans) {
      if (step >= upTo) continue;
      const col = key % cells.across, row = (key - col) / cells.across;
      const x0 = cells.x0 + col * size - g, y0 = cells.y0 + row * size - g;
      if (x >= x0 && x <= x0 + len * size + 2 * g && y >= y0 && y <= y0 + size + 2 * g) return true;
    }
    return false;
  }
  // How far a point lies from a piece's corners' polygon: 0 inside it.
  function distanceToPiece(piece, x, y) {
    const n = (piece.length - 1) / 2;
    let inside = n >= 3, best = Infinity;
    for (let k = 0; k < n; k++) {
      const ax = piece[1 + 2 * k], ay = piece[2 + 2 * k];
      const bx = piece[1 + 2 * ((k + 1) % n)], by = piece[2 + 2 * ((k + 1) % n)];
      const dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      const t = l2 > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / l2)) : 0;
      best = Math.min(best, Math.hypot(ax + t * dx - x, ay + t * dy - y));
      if (dx * (y - ay) - dy * (x - ax) < 0) inside = false;
    }
    return inside ? 0 : best;
  }
  function distanceToPath(o, x, y) {
    if (paths[o] === 0) {
      const ax = paths[o + 2], ay = paths[o + 3], bx = paths[o + 4], by = paths[o + 5];
      const dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      const t = l2 > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / l2)) : 0;
      return Math.hypot(ax + t * dx - x, ay + t * dy - y);
    }
    const cx = paths[o + 2], cy = paths[o + 3], r = paths[o + 6], st = paths[o + 7], sw = paths[o + 8];
    let a = Math.atan2(y - cy, x - cx) / DEG;
    let rel = sw >= 0 ? a - st : st - a;
    rel = ((rel % 360) + 360) % 360;
    if (Math.abs(sw) >= 360 || rel <= Math.abs(sw)) return Math.abs(Math.hypot(x - cx, y - cy) - r);
    const e0 = [cx + r * Math.cos(st * DEG), cy + r * Math.sin(st * DEG)];
    const e1 = [cx + r * Math.cos((st + sw) * DEG), cy + r * Math.sin((st + sw) * DEG)];
    return Math.min(Math.hypot(x - e0[0], y - e0[1]), Math.hypot(x - e1[0], y - e1[1]));
  }

  // 7. Words.
  function fmt(v) { return (Math.round(v * 1000) / 1000).toString(); }
  // A length of the scene (mm) in the program's units.
  function len(v) { return fmt(v / UNIT); }
  // A line's block number: N and its digits, as the reader takes them.
  function blockOf(line) {
    const m = /^N([0-9]{1,17})/.exec(lines[line] || '');
    return m ? 'N' + (m[1].replace(/^0+(?=[0-9])/, '')) : 'line ' + (line + 1);
  }
  const SHAPE_NAME = { round: 'round', square: 'square', rectangle: 'rectangle', oblong: 'oblong', special: 'special', unknown: 'not in the table' };
  function sizeText(t) {
    if (t.shape === 'round' && t.width > 0) return '\u2300' + len(t.width);
    if ((t.shape === 'square' || t.shape === 'rectangle' || t.shape === 'oblong') && t.width > 0) return len(t.width) + ' \u00d7 ' + len(t.height);
    return t.shape === 'unknown' ? '\u2013' : t.label || '';
  }
  // Machine time as M:SS.s.
  function clock(t) {
    if (!(t <= 1e6)) return 'over 1000000 s';
    const tenths = Math.round(Math.max(0, t) * 10), m = Math.floor(tenths / 600), s = (tenths - m * 600) / 10;
    return m + ':' + (s < 10 ? '0' : '') + s.toFixed(1);
  }
  function seconds(t) { return t <= 1e6 ? (Math.round(t * 100) / 100).toString() + ' s' : 'over 1000000 s'; }
  function describe(found) {
    if (found.region !== undefined) {
      const r = regions[found.region], t = tools[r.tool];
      const line = lineOfStep(r.steps[0]), last = lineOfStep(r.steps[r.steps.length - 1]);
      return { line, text: blockOf(line) + '  (line ' + (line + 1) + ')\n' + lines[line] +
        '\nT' + t.station + ' ' + SHAPE_NAME[t.shape] + ' ' + sizeText(t) + ': ' + grouped(r.count) + ' hits' +
        (last !== line ? ' of lines ' + (line + 1) + ' to ' + (last + 1) : '') +
        ', drawn as one shape: too dense to show hit by hit' +
        '\npunched from ' + clock(r.time[0]) + ' to ' + clock(r.time[1]) +
        (r.side > 0 ? '\nafter ' + r.side + (r.side === 1 ? ' flip or turn' : ' flips or turns') + ' of the sheet' : '') };
    }
    if (found.hit !== undefined) {
      const o = found.hit * HIT, t = tools[hits[o + 2]], line = hits[o + 4];
      return { line, text: blockOf(line) + '  (line ' + (line + 1) + ')\n' + lines[line] +
        '\nT' + t.station + ' ' + SHAPE_NAME[t.shape] + ' ' + sizeText(t) + '  at X' + len(hits[o]) + ' Y' + len(hits[o + 1]) +
        (hits[o + 3] ? ' C' + fmt(hits[o + 3]) : '') +
        '\npunched at ' + clock(hits[o + 7]) +
        (hits[o + 6] > 0 ? '\nafter ' + hits[o + 6] + (hits[o + 6] === 1 ? ' flip or turn' : ' flips or turns') + ' of the sheet' : '') };
    }
    if (found.path !== undefined) {
      const o = found.path * PATH, t = tools[paths[o + 1]], line = paths[o + 9];
      return { line, text: blockOf(line) + '  (line ' + (line + 1) + ')\n' + lines[line] +
        '\nnibbled ' + (paths[o] === 0 ? 'line' : Math.abs(paths[o + 8]) >= 360 ? 'circle' : 'arc') + ', T' + t.station +
        '\npunched from ' + clock(paths[o + 11]) + ' to ' + clock(paths[o + 12]) };
    }
    const e = found.event || found.warning;
    return { line: e.line, text: (found.warning ? 'warning: ' : e.kind + ': ') + e.text +
      (found.event ? ' at ' + clock(e.time) : '') + '\n' + blockOf(e.line) +
      '  (line ' + (e.line + 1) + ')\n' + lines[e.line] };
  }

  // 8. The program's text: only the lines in sight are in the page.
  const LH = 18;
  const warnLines = new Set(scene.warnings.map((w) => w.line));
  for (const l of moreWarningLines) warnLines.add(l);
  const lineFirstStep = new Int32Array(lines.length).fill(-1);
  const noteStep = (line, step) => { if (line >= 0 && line < lines.length && (lineFirstStep[line] < 0 || step < lineFirstStep[line])) lineFirstStep[line] = step; };
  for (let i = 0; i < nHits; i++) noteStep(hits[i * HIT + 4], hits[i * HIT + 5]);
  for (let i = 0; i < nPaths; i++) noteStep(paths[i * PATH + 9], paths[i * PATH + 10]);
  for (let i = 0; i < nTravel; i++) noteStep(travel[i * PT + 2], travel[i * PT + 3]);
  for (const e of scene.events) noteStep(e.line, e.step);
  for (const r of regions) for (const st of r.steps) noteStep(lineOfStep(st), st);
  let nowLine = -1;
  textBody.style.height = lines.length * LH + 'px';
  function renderText() {
    const first = Math.max(0, Math.floor(textBox.scrollTop / LH) - 20);
    const last = Math.min(lines.length, first + Math.ceil(textBox.clientHeight / LH) + 40);
    const parts = [];
    for (let i = first; i < last; i++) {
      let cls = 'ln';
      if (i === selLine) cls += ' sel';
      if (i === nowLine) cls += ' now';
      if (warnLines.has(i)) cls += ' warn';
      if (upTo < steps && lineFirstStep[i] >= upTo) cls += ' ahead';
      parts.push('<div class="' + cls + '" data-line="' + i + '" style="top:' + i * LH + 'px"><span class="no">' + (i + 1) +
        '</span>' + escapeHtml(lines[i]) + '</div>');
    }
    textBody.innerHTML = parts.join('');
  }
  function escapeHtml(s) { return s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]); }
  function scrollToLine(line) {
    const top = line * LH, h = textBox.clientHeight;
    if (top < textBox.scrollTop || top + LH > textBox.scrollTop + h) textBox.scrollTop = Math.max(0, top - h / 3);
  }
  function select(line) {
    selLine = line; selHits = []; selPaths = []; selRegions = [];
    // A dense run counts the hits of the line that it draws.
    let inRegions = 0;
    if (line >= 0) {
      for (let i = 0; i < nHits; i++) if (hits[i * HIT + 4] === line) selHits.push(i);
      for (let i = 0; i < nPaths; i++) if (paths[i * PATH + 9] === line) selPaths.push(i);
      for (const r of regions) {
        let n = 0;
        r.steps.forEach((st, k) => { if (lineOfStep(st) === line) n += r.counts[k]; });
        if (n) { selRegions.push(r); inRegions += n; }
      }
    }
    const marks = selHits.length + selPaths.length + inRegions;
    document.body.dataset.selectedLine = String(line);
    document.body.dataset.selectedMarks = String(marks);
    $('status').textContent = line < 0 ? '' : blockOf(line) + ': ' + marks + ' marks';
    renderText();
    redraw(false);
  }
  textBox.addEventListener('scroll', renderText);
  textBody.addEventListener('click', (ev) => {
    const el = ev.target.closest('.ln');
    if (el) { const l = Number(el.dataset.line); select(l === selLine ? -1 : l); }
  });

  // 9. Legend.
  function buildLegend() {
    const rows = $('legend-rows');
    rows.innerHTML = '';
    tools.forEach((t, ti) => {
      const tr = document.createElement('tr');
      tr.dataset.station = t.station; tr.dataset.hits = t.hits; tr.dataset.color = t.color; tr.dataset.tool = ti;
      tr.dataset.seconds = t.seconds;
      tr.title = 'Click to hide or show this tool';
      const share = total > 0 ? ' (' + Math.round(1000 * t.seconds / total) / 10 + '%)' : '';
      tr.innerHTML = '<td><span class="swatch" style="background:' + t.color + '"></span></td><td>T' + t.station +
        '</td><td>' + SHAPE_NAME[t.shape] + '</td><td>' + escapeHtml(sizeText(t)) + '</td><td class="hits">' + t.hits +
        '</td><td class="time">' + seconds(t.seconds) + share + '</td>';
      tr.addEventListener('click', () => { shown[ti] = !shown[ti]; tr.classList.toggle('off', !shown[ti]); redraw(false); });
      rows.appendChild(tr);
    });
    const notes = [];
    if (scene.timing) {
      const tm = scene.timing;
      notes.push('estimated ' + clock(total));
      if (tm.tool_change_count) notes.push(tm.tool_change_count + ' tool changes ' + seconds(tm.tool_changes));
      if (tm.index_count) notes.push(tm.index_count + ' indexing ' + seconds(tm.indexing));
      if (tm.reposition_count) notes.push(tm.reposition_count + ' repositions ' + seconds(tm.repositions));
      if (tm.moves > 0) notes.push('moves ' + seconds(tm.moves));
    }
    if (regions.length) notes.push(grouped(regionHits) + ' hits in ' + regions.length + (regions.length === 1 ? ' shape' : ' shapes') + ', too dense to draw one by one');
    if (nPaths) notes.push(nPaths + ' nibbled ' + (nPaths === 1 ? 'path' : 'paths'));
    const count = (k) => scene.events.filter((e) => e.kind === k).length;
    for (const [k, name] of [['reposition', 'repositions'], ['flip', 'flips'], ['stop', 'stops']]) if (count(k)) notes.push(count(k) + ' ' + name);
    if (warningCount) notes.push(warningCount + ' warnings');
    let reverse = regions.some((r) => r.side > 0);
    for (let i = 0; i < nHits && !reverse; i++) reverse = hits[i * HIT + 6] > 0;
    if (reverse) notes.push('outlined: hits after a flip or turn');
    $('legend-notes').textContent = notes.join(' \u00b7 ');
  }
  function updateLegendCounts() {
    for (const tr of $('legend-rows').children) tr.dataset.drawn = drawnPerTool[Number(tr.dataset.tool)];
  }

  // 10. Playing the program, in seconds of machine time: the slider's
  //     position is a time, and the blocks begun before it are drawn.
  const ticks = Math.max(1, Math.ceil(total * TICKS));
  slider.max = String(ticks); slider.value = String(ticks);
  let playing = 0, now = total;
  // The steps that have begun before time t; all of them at the end.
  function stepsBefore(t) {
    if (t >= total) return steps;
    let lo = 0, hi = steps;
    while (lo < hi) { const m = (lo + hi) >> 1; if (stepTimes[m] < t) lo = m + 1; else hi = m; }
    return lo;
  }
  function setUpTo(v, follow, quiet, time) {
    upTo = Math.max(0, Math.min(steps, v));
    now = time !== undefined ? Math.max(0, Math.min(total, time)) : upTo >= steps ? total : upTo > 0 ? stepTimes[upTo] : 0;
    slider.value = String(Math.round(now * TICKS));
    const line = upTo > 0 && upTo <= stepLines.length ? stepLines[upTo - 1] : -1;
    nowLine = upTo < steps ? line : -1;
    $('step-label').textContent = clock(now) + ' / ' + clock(total);
    document.body.dataset.time = String(now);
    buildShapes();
    if (follow && line >= 0) scrollToLine(line);
    renderText();
    if (!quiet) redraw(false);
  }
  function setTime(t, follow) { setUpTo(stepsBefore(t), follow, false, t); }
  function play() {
    if (playing) { clearInterval(playing); playing = 0; $('play').innerHTML = '&#9654;'; return; }
    if (upTo >= steps) setUpTo(0, true);
    // The whole program in about 24 seconds, however long it runs.
    const stride = Math.max(total / 600, 1 / TICKS);
    $('play').innerHTML = '&#10074;&#10074;';
    playing = setInterval(() => {
      setTime(now + stride, true);
      if (upTo >= steps) play();
    }, 40);
  }
  slider.addEventListener('input', () => setTime(Number(slider.value) / TICKS, true));
  $('play').addEventListener('click', play);
  $('step-back').addEventListener('click', () => setUpTo(upTo - 1, true));
  $('step-on').addEventListener('click', () => setUpTo(upTo + 1, true));

  // 11. Mouse and keys.
  let drag = null;
  canvas.addEventListener('pointerdown', (ev) => {
    drag = { x: ev.clientX, y: ev.clientY, tx: view.tx, ty: view.ty, moved: false };
    canvas.setPointerCapture(ev.pointerId);
  });
  canvas.addEventListener('pointermove', (ev) => {
    const r = canvas.getBoundingClientRect(), X = ev.clientX - r.left, Y = ev.clientY - r.top;
    if (drag) {
      const dx = ev.clientX - drag.x, dy = ev.clientY - drag.y;
      if (drag.moved || Math.abs(dx) + Math.abs(dy) > 3) {
        drag.moved = true; canvas.classList.add('panning'); tip.hidden = true;
        view.tx = drag.tx + dx; view.ty = drag.ty + dy; redraw(true);
        return;
      }
    }
    const found = pick(X, Y);
    if (!found) { tip.hidden = true; canvas.title = ''; return; }
    const d = describe(found);
    tip.textContent = d.text; tip.hidden = false;
    const pw = canvas.clientWidth;
    tip.style.left = Math.min(X + 14, pw - tip.offsetWidth - 4) + 'px';
    tip.style.top = (Y + 16) + 'px';
    tip.dataset.line = d.line;
  });
  canvas.addEventListener('pointerup', (ev) => {
    const wasDrag = drag && drag.moved;
    drag = null; canvas.classList.remove('panning');
    if (wasDrag) { redraw(false); return; }
    const r = canvas.getBoundingClientRect();
    const found = pick(ev.clientX - r.left, ev.clientY - r.top);
    if (!found) { select(-1); return; }
    const line = describe(found).line;
    select(line);
    scrollToLine(line);
    renderText();
  });
  canvas.addEventListener('pointerleave', () => { tip.hidden = true; });
  canvas.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const r = canvas.getBoundingClientRect(), X = ev.clientX - r.left, Y = ev.clientY - r.top;
    const k = Math.exp(-ev.deltaY * (ev.deltaMode === 1 ? 0.05 : 0.0015));
    const s = Math.max(1e-6, Math.min(1e6, view.s * k)), q = s / view.s;
    view.tx = X - (X - view.tx) * q; view.ty = Y - (Y - view.ty) * q; view.s = s;
    tip.hidden = true;
    redraw(true);
  }, { passive: false });
  $('fit').addEventListener('click', () => { fit(); redraw(false); });
  $('show-legend').addEventListener('change', (ev) => { $('legend').hidden = !ev.target.checked; });
  $('show-moves').addEventListener('change', (ev) => { showMoves = ev.target.checked; redraw(false); });
  document.addEventListener('keydown', (ev) => {
    if (ev.target instanceof HTMLInputElement && ev.target.type !== 'range') return;
    if (ev.key === 'f' || ev.key === 'F') { fit(); redraw(false); }
    else if (ev.key === ' ') { ev.preventDefault(); play(); }
    else if (ev.key === 'ArrowRight') { ev.preventDefault(); setUpTo(upTo + 1, true); }
    else if (ev.key === 'ArrowLeft') { ev.preventDefault(); setUpTo(upTo - 1, true); }
    else if (ev.key === 'Escape') select(-1);
  });
  let resizing = 0;
  window.addEventListener('resize', () => { clearTimeout(resizing); resizing = setTimeout(() => { renderText(); redraw(false); }, 60); });

  // 12. First picture.
  buildLegend();
  fit();
  setUpTo(steps, false, true);
  render();
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.vendraView.drawnMs = performance.now();
    document.body.dataset.ready = '1';
    if (typeof textData === 'string') { document.body.dataset.text = '1'; return; }
    inflated(textData.deflated).then((text) => {
      const read = text.split('\n');
      for (let i = 0; i < lines.length && i < read.length; i++) lines[i] = read[i];
      renderText();
      document.body.dataset.text = '1';
    });
  }));

  // For scripts that drive the page: where a point of the sheet is on screen.
  window.vendraView = {
    toScreen(x, y) { const r = canvas.getBoundingClientRect(), p = toScreen(x, y); return [p[0] + r.left, p[1] + r.top]; },
    scale: () => view.s,
    renderMs: () => lastRenderMs,
    frameMs: () => lastFrameMs,
    drawnMs: 0,
    // The dense runs drawn as shapes: station, count and box.
    regions: () => regions.map((r) => ({ station: tools[r.tool].station, count: r.count, box: r.box })),
  };
})();
