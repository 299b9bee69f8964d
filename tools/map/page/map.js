// The story map in the browser: velmora-map laid it out once and wrote what
// it knows of every move into the page; this draws it, pans and zooms it,
// searches it and shows a move's text, entries and neighbourhood on a click.
'use strict';

(() => {
  const data = JSON.parse(document.getElementById('map_data').textContent);
  const nodes = data.nodes;
  const edges = data.edges;  // six numbers an edge: from, to, bits, entry, field, label
  const edgeCount = edges.length / 6;

  // An edge's bits, as velmora-map writes them.
  const KIND = 3, ALTERNATE = 1, GHOSTS = 2, DEAD = 4, NOT_NUMBER = 8, NAMELESS = 16, UNTAKEN = 32;
  // A node's flags.
  const START = 1, ENDING = 2, SOFT_LOCKED = 4, UNLINKED = 8, UNREACHED = 16;
  // A node's box in the layout's points (0.9 by 0.3 inches), and the most it is drawn magnified.
  const BOX_W = 64.8, BOX_H = 21.6, MOST_MAGNIFIED = 2.2, LEAST_MAGNIFIED = 0.1;

  const $ = (id) => document.getElementById(id);
  const canvas = $('map');
  const ctx = canvas.getContext('2d');

  // Each node's edges both ways, by edge number.
  const outgoing = nodes.map(() => []);
  const incoming = nodes.map(() => []);
  for (let k = 0; k < edgeCount; ++k) {
    outgoing[edges[6 * k]].push(k);
    incoming[edges[6 * k + 1]].push(k);
  }

  // Whether an edge's two moves are linked the other way too.
  const twoWay = new Uint8Array(edgeCount);
  {
    const pairs = new Set();
    for (let k = 0; k < edgeCount; ++k) pairs.add(edges[6 * k] * nodes.length + edges[6 * k + 1]);
    for (let k = 0; k < edgeCount; ++k) twoWay[k] = pairs.has(edges[6 * k + 1] * nodes.length + edges[6 * k]) ? 1 : 0;
  }

  // The findings on each node, and the worst of their severities (2 error, 1 warning, 0 note).
  const findingsOf = nodes.map(() => []);
  const worst = new Int8Array(nodes.length).fill(-1);
  data.findings.forEach((f, i) => {
    for (const n of f.nodes) {
      findingsOf[n].push(i);
      worst[n] = Math.max(worst[n], f.severity);
    }
  });

  // What a search looks in: a node's id, its text's first line, its text and its entries' names.
  const lowerTexts = data.texts.map((t) => t.toLowerCase());
  const lowerIds = nodes.map((n) => n.id.toLowerCase());
  const lowerTitles = nodes.map((n) => (n.title || '').toLowerCase());
  const lowerLabels = data.labels.map((l) => l.toLowerCase());
  const entryLabels = nodes.map((n, i) => [...new Set(outgoing[i].map((k) => edges[6 * k + 5]))]);

  const view = {scale: 1, x: 0, y: 0, width: 1, height: 1};
  let selected = -1;
  let distance = null;  // from the selected node, -1 beyond the depth
  let hits = null;      // the search's matches
  let drawPending = false;

  // Layout points to the screen's pixels; Graphviz's y grows upwards.
  const sx = (x) => x * view.scale + view.x;
  const sy = (y) => -y * view.scale + view.y;

  function boxSize() {
    const m = Math.min(MOST_MAGNIFIED, Math.max(LEAST_MAGNIFIED, view.scale));
    return [BOX_W * m, BOX_H * m];
  }

  function resize() {
    const dpr = window.devicePixelRatio || 1;
    const rect = canvas.getBoundingClientRect();
    view.width = Math.max(1, rect.width);
    view.height = Math.max(1, rect.height);
    canvas.width = Math.round(view.width * dpr);
    canvas.height = Math.round(view.height * dpr);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    redraw();
  }

  function fit() {
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (const n of nodes) {
      x0 = Math.min(x0, n.x); x1 = Math.max(x1, n.x);
      y0 = Math.min(y0, -n.y); y1 = Math.max(y1, -n.y);
    }
    if (!nodes.length) { x0 = x1 = y0 = y1 = 0; }
    const w = x1 - x0 + 2 * BOX_W, h = y1 - y0 + 4 * BOX_H;
    view.scale = Math.min(view.width / w, view.height / h, MOST_MAGNIFIED);
    view.x = view.width / 2 - ((x0 + x1) / 2) * view.scale;
    view.y = view.height / 2 - ((y0 + y1) / 2) * view.scale;
    redraw();
  }

  function zoomAt(factor, px, py) {
    const scale = Math.min(40, Math.max(1e-3, view.scale * factor));
    const f = scale / view.scale;
    view.x = px - (px - view.x) * f;
    view.y = py - (py - view.y) * f;
    view.scale = scale;
    redraw();
  }

  // Shows node `i` in the middle of what the panel leaves of the map.
  function centreOn(i) {
    const panel = $('panel');
    const beside = !panel.hidden && panel.offsetLeft > 0 ? panel.offsetWidth : 0;
    const below = !panel.hidden && panel.offsetLeft === 0 ? panel.offsetHeight : 0;
    view.scale = Math.max(view.scale, 1);
    view.x = (view.width - beside) / 2 - nodes[i].x * view.scale;
    view.y = (view.height - below) / 2 + nodes[i].y * view.scale;
    redraw();
  }

  // Whether node `i`'s box lies under the open panel.
  function underPanel(i) {
    const panel = $('panel');
    if (panel.hidden) return false;
    const [bw, bh] = boxSize();
    const x = sx(nodes[i].x), y = sy(nodes[i].y);
    return x + bw / 2 > panel.offsetLeft && y + bh / 2 > panel.offsetTop;
  }

  function redraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      draw();
    });
  }

  function edgeStyle(bits) {
    const kind = bits & KIND;
    if (kind === GHOSTS) return ['#d00000', [2, 3]];
    if (bits & NOT_NUMBER) return ['#d00000', [6, 4]];
    if (kind === ALTERNATE) return bits & DEAD ? ['#a0a0a0', [2, 3]] : ['#404040', [6, 4]];
    if (bits & NAMELESS) return ['#a0a0a0', [2, 3]];
    if (bits & UNTAKEN) return ['#a0a0a0', []];
    return ['#404050', []];
  }

  function inView(x, y, margin) {
    return x > -margin && y > -margin && x < view.width + margin && y < view.height + margin;
  }

  // The part of the segment inside the view (and a margin), or null: a
  // line is stroked, and dashed, only where it can be seen.
  function clipped(x0, y0, x1, y1) {
    const m = 20, left = -m, top = -m, right = view.width + m, bottom = view.height + m;
    let t0 = 0, t1 = 1;
    const dx = x1 - x0, dy = y1 - y0;
    for (const [p, q] of [[-dx, x0 - left], [dx, right - x0], [-dy, y0 - top], [dy, bottom - y0]]) {
      if (p === 0) {
        if (q < 0) return null;
      } else {
        const r = q / p;
        if (p < 0) { if (r > t1) return null; if (r > t0) t0 = r; } else { if (r < t0) return null; if (r < t1) t1 = r; }
      }
    }
    return [x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy, t1 === 1];
  }

  // The most segments stroked at once: a browser strokes many short paths faster than one long one.
  const CHUNK = 1000;

  function drawEdges(bw, bh) {
    const many = edgeCount > 5000 ? 0.22 : edgeCount > 1000 ? 0.4 : 0.75;
    // Zoomed out, lines are too short to dash, and dashing thousands costs seconds.
    const close = bw >= 40;
    const batches = new Map();
    const batchOf = (color, dash, near) => {
      const key = color + dash.join() + near;
      let batch = batches.get(key);
      if (!batch) {
        batch = {color, dash, near, lines: [], heads: new Path2D(), count: 0};
        batches.set(key, batch);
      }
      if (batch.count++ % CHUNK === 0) batch.lines.push(new Path2D());
      return batch;
    };
    for (let k = 0; k < edgeCount; ++k) {
      const a = edges[6 * k], b = edges[6 * k + 1];
      // 2: an edge of the move shown, 1: one within its neighbourhood, 0: any other.
      const near = distance === null ? 1 : a === selected || b === selected ? 2
        : distance[a] >= 0 && distance[b] >= 0 ? 1 : 0;
      let x0 = sx(nodes[a].x), y0 = sy(nodes[a].y), x1 = sx(nodes[b].x), y1 = sy(nodes[b].y);
      const [color, dash] = edgeStyle(edges[6 * k + 2]);
      if (twoWay[k] && close) {
        // Links both ways side by side rather than over each other.
        const len = Math.hypot(x1 - x0, y1 - y0) || 1, ox = (y1 - y0) / len * 3, oy = -(x1 - x0) / len * 3;
        x0 += ox; y0 += oy; x1 += ox; y1 += oy;
      }
      if (a === b) {
        if (close && inView(x0, y0, bw)) {
          batchOf(color, dash, near).lines.at(-1).arc(x0 + bw / 2, y0 - bh / 2, bh / 2.5, 0, 2 * Math.PI);
        }
        continue;
      }
      // Ends at the target's box, with a head, when the boxes are large enough to see it.
      let ex = x1, ey = y1;
      const dx = x1 - x0, dy = y1 - y0;
      if (close) {
        const t = Math.min(dx ? bw / 2 / Math.abs(dx) : Infinity, dy ? bh / 2 / Math.abs(dy) : Infinity);
        ex = x1 - dx * Math.min(t, 1);
        ey = y1 - dy * Math.min(t, 1);
      }
      const part = clipped(x0, y0, ex, ey);
      if (!part) continue;
      const batch = batchOf(color, close ? dash : [], near);
      const line = batch.lines.at(-1);
      line.moveTo(part[0], part[1]);
      line.lineTo(part[2], part[3]);
      if (close && part[4]) {
        const len = Math.hypot(dx, dy) || 1, ux = dx / len, uy = dy / len, s = 7;
        batch.heads.moveTo(ex, ey);
        batch.heads.lineTo(ex - ux * s - uy * s * 0.45, ey - uy * s + ux * s * 0.45);
        batch.heads.lineTo(ex - ux * s + uy * s * 0.45, ey - uy * s - ux * s * 0.45);
        batch.heads.closePath();
      }
    }
    for (const batch of batches.values()) {
      ctx.globalAlpha = distance === null ? many : [0.05, Math.max(many, 0.3), 0.95][batch.near];
      ctx.strokeStyle = batch.color;
      ctx.fillStyle = batch.color;
      ctx.lineWidth = distance !== null && batch.near === 2 ? 2 : 1;
      ctx.setLineDash(batch.dash);
      for (const line of batch.lines) ctx.stroke(line);
      ctx.setLineDash([]);
      ctx.fill(batch.heads);
    }
    ctx.globalAlpha = 1;
  }

  function octagon(x, y, w, h) {
    const c = Math.min(w, h) * 0.3;
    ctx.beginPath();
    ctx.moveTo(x + c, y); ctx.lineTo(x + w - c, y); ctx.lineTo(x + w, y + c); ctx.lineTo(x + w, y + h - c);
    ctx.lineTo(x + w - c, y + h); ctx.lineTo(x + c, y + h); ctx.lineTo(x, y + h - c); ctx.lineTo(x, y + c);
    ctx.closePath();
  }

  // `text` cut to fit `width` pixels in the current font.
  function fitted(text, width) {
    if (ctx.measureText(text).width <= width) return text;
    let lo = 0, hi = text.length;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (ctx.measureText(text.slice(0, mid) + '\u2026').width <= width) lo = mid; else hi = mid - 1;
    }
    return text.slice(0, lo) + '\u2026';
  }

  function drawNode(i, bw, bh) {
    const n = nodes[i];
    const x = sx(n.x) - bw / 2, y = sy(n.y) - bh / 2;
    const flags = n.flags || 0;
    ctx.globalAlpha = distance === null || distance[i] >= 0 ? 1 : 0.25;
    if (hits && hits[i]) {
      ctx.fillStyle = '#ffe14d';
      ctx.fillRect(x - 4, y - 4, bw + 8, bh + 8);
    }
    let stroke = '#303030', width = 1, dash = [];
    if (n.missing) stroke = '#d00000';
    if (flags & START) { stroke = '#2060c0'; width = 2.5; }
    if (flags & UNLINKED) { stroke = '#d00000'; dash = [4, 3]; }
    if (flags & UNREACHED) stroke = '#a0a0a0';
    if (i === selected) { stroke = '#ff6000'; width = 3; dash = []; }
    ctx.fillStyle = flags & SOFT_LOCKED ? '#ffd8b0' : '#ffffff';
    if (n.missing) {
      octagon(x, y, bw, bh);
    } else {
      ctx.beginPath();
      ctx.rect(x, y, bw, bh);
    }
    ctx.fill();
    ctx.strokeStyle = stroke;
    ctx.lineWidth = width;
    ctx.setLineDash(dash);
    ctx.stroke();
    ctx.setLineDash([]);
    if ((flags & ENDING) && bw > 10) {
      ctx.lineWidth = 1;
      ctx.strokeRect(x + 3, y + 3, bw - 6, bh - 6);
    }
    if (worst[i] >= 1) {
      ctx.fillStyle = worst[i] === 2 ? '#d00000' : '#e08000';
      ctx.beginPath();
      ctx.arc(x + bw, y, Math.max(3, bh / 4), 0, 2 * Math.PI);
      ctx.fill();
    }
    if (bw >= 34) {
      const size = Math.max(9, Math.min(13, bh * 0.42));
      ctx.fillStyle = n.missing ? '#c00000' : flags & UNREACHED ? '#808080' : '#202020';
      ctx.font = `${size}px "IPAPGothic", "VL PGothic", "Noto Sans CJK JP", sans-serif`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      const title = bh >= 30 ? (n.missing ? 'no record' : n.title) : '';
      if (title) {
        ctx.fillText(fitted(n.id, bw - 6), x + bw / 2, y + bh * 0.3);
        ctx.font = `${size - 1}px "IPAPGothic", "VL PGothic", "Noto Sans CJK JP", sans-serif`;
        ctx.fillText(fitted(title, bw - 6), x + bw / 2, y + bh * 0.7);
      } else {
        ctx.fillText(fitted(n.id, bw - 4), x + bw / 2, y + bh / 2);
      }
    }
    ctx.globalAlpha = 1;
  }

  function draw() {
    ctx.clearRect(0, 0, view.width, view.height);
    const [bw, bh] = boxSize();
    drawEdges(bw, bh);
    // The neighbourhood over the rest, and the move shown over all.
    const order = [];
    for (let i = 0; i < nodes.length; ++i) {
      if (inView(sx(nodes[i].x), sy(nodes[i].y), bw)) order.push(i);
    }
    if (distance !== null) order.sort((a, b) => (distance[a] >= 0) - (distance[b] >= 0));
    for (const i of order) if (i !== selected) drawNode(i, bw, bh);
    if (selected >= 0) drawNode(selected, bw, bh);
    if (!performance.getEntriesByName('velmora-map-ready').length) performance.mark('velmora-map-ready');
  }

  // The node under the point, the nearest when boxes overlap.
  function nodeAt(px, py) {
    const [bw, bh] = boxSize();
    let best = -1, bestDistance = Infinity;
    for (let i = 0; i < nodes.length; ++i) {
      const dx = Math.abs(sx(nodes[i].x) - px), dy = Math.abs(sy(nodes[i].y) - py);
      if (dx <= bw / 2 + 2 && dy <= bh / 2 + 2 && dx + dy < bestDistance) {
        best = i;
        bestDistance = dx + dy;
      }
    }
    return best;
  }

  // Every node within `depth` links of `from`, either way.
  function neighbourhood(from, depth) {
    const d = new Int32Array(nodes.length).fill(-1);
    d[from] = 0;
    const queue = [from];
    for (let q = 0; q < queue.length; ++q) {
      const i = queue[q];
      if (d[i] >= depth) continue;
      for (const k of outgoing[i]) {
        const j = edges[6 * k + 1];
        if (d[j] < 0) { d[j] = d[i] + 1; queue.push(j); }
      }
      for (const k of incoming[i]) {
        const j = edges[6 * k];
        if (d[j] < 0) { d[j] = d[i] + 1; queue.push(j); }
      }
    }
    return d;
  }

  function depth() {
    const n = parseInt($('depth').value, 10);
    return Number.isFinite(n) && n >= 0 ? Math.min(n, 50) : 2;
  }

  // `list` holding an item made by `make` for each of `items`, the first
  // `most` of them where there are more, and then how many more. Items are
  // appended one by one: a move that many entries lead to has too many to pass
  // in one call.
  function fillList(list, items, make, most = 1000) {
    const fragment = document.createDocumentFragment();
    const shown = Math.min(items.length, most);
    for (let n = 0; n < shown; ++n) fragment.append(make(items[n]));
    if (items.length > shown) fragment.append(element('li', `and ${items.length - shown} more`, 'gray'));
    list.replaceChildren(fragment);
  }

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  // A button that shows node `i`.
  function link(i) {
    const b = element('button', nodes[i].id, 'link');
    b.type = 'button';
    b.addEventListener('click', () => { select(i); centreOn(i); });
    return b;
  }

  const severityName = ['note', 'warning', 'error'];

  function findingItem(f) {
    const li = element('li', undefined, severityName[f.severity] + (f.cause !== undefined ? ' follows' : ''));
    li.append(element('span', `${severityName[f.severity]}: ${f.text} [${f.check}] `), element('span', f.place, 'place'));
    if (f.cause !== undefined) li.append(element('div', `follows from ${data.findings[f.cause].place}: ${data.findings[f.cause].text}`));
    if (f.consequences) li.append(element('div', `${f.consequences} more follow from it`));
    if (f.repro) {
      const repro = element('div');
      repro.append(element('code', f.repro));
      li.append(repro);
    }
    return li;
  }

  function edgePlace(k) {
    return `${data.table}:${nodes[edges[6 * k]].line}:${edges[6 * k + 4]}`;
  }

  function edgeClass(bits) {
    const [color] = edgeStyle(bits);
    return color === '#d00000' ? 'red' : color === '#a0a0a0' ? 'gray' : '';
  }

  function fillPanel(i) {
    const n = nodes[i];
    $('move_id').textContent = n.id;
    let place = n.missing ? (n.note || 'no record') : `${data.table}:${n.line}`;
    if (n.first) place += ` (the last record of this id; the first is line ${n.first})`;
    if (n.hint) place += ` ${n.hint}`;
    if (n.box !== undefined) place += ` \u2014 in the box ${data.boxes[n.box]}`;
    if (n.outside) place += ` \u2014 ${n.outside} links to moves not drawn`;
    $('place').textContent = place;
    fillList($('move_findings'), findingsOf[i], (f) => findingItem(data.findings[f]));
    $('move_text').textContent = n.missing ? '' : data.texts[n.text];
    fillList($('entries'), outgoing[i], (k) => {
      const li = element('li', undefined, edgeClass(edges[6 * k + 2]));
      li.append(element('span', `${data.labels[edges[6 * k + 5]]} \u2192 `), link(edges[6 * k + 1]),
                element('span', ' ' + edgePlace(k), 'place'));
      return li;
    });
    fillList($('leads'), incoming[i], (k) => {
      const li = element('li', undefined, edgeClass(edges[6 * k + 2]));
      li.append(link(edges[6 * k]), element('span', `: ${data.labels[edges[6 * k + 5]]} `),
                element('span', edgePlace(k), 'place'));
      return li;
    });
    if (!incoming[i].length) $('leads').append(element('li', 'nothing', 'gray'));
    fillNeighbours();
  }

  function fillNeighbours() {
    const levels = [];
    for (let j = 0; j < nodes.length; ++j) {
      if (distance[j] > 0) (levels[distance[j]] = levels[distance[j]] || []).push(j);
    }
    const shown = 200;
    $('depth_shown').textContent = String(depth());
    $('neighbours').replaceChildren(...levels.slice(1).map((level, at) => {
      const li = element('li');
      li.value = at + 1;
      for (const j of level.slice(0, shown)) li.append(link(j), ' ');
      if (level.length > shown) li.append(element('span', `and ${level.length - shown} more`, 'gray'));
      return li;
    }).filter(Boolean));
  }

  function select(i) {
    selected = i;
    if (i < 0) {
      distance = null;
      $('panel').hidden = true;
      history.replaceState(null, '', location.pathname + location.search);
    } else {
      distance = neighbourhood(i, depth());
      $('panel').hidden = false;
      fillPanel(i);
      history.replaceState(null, '', '#' + encodeURIComponent(nodes[i].id));
    }
    redraw();
  }

  // The nodes whose id, text or entries' names hold `query`: ids that are it
  // first, then ids that begin with it, then ids that hold it, then texts, then names.
  function search(query) {
    const start = performance.now();
    const q = query.trim().toLowerCase();
    const results = $('results');
    if (!q) {
      hits = null;
      results.hidden = true;
      results.replaceChildren();
      $('found').textContent = '';
      redraw();
      return [];
    }
    const ranked = [[], [], [], [], []];
    hits = new Uint8Array(nodes.length);
    for (let i = 0; i < nodes.length; ++i) {
      const id = lowerIds[i];
      let rank = -1;
      if (id === q) rank = 0;
      else if (id.startsWith(q)) rank = 1;
      else if (id.includes(q)) rank = 2;
      else if (!nodes[i].missing && (lowerTitles[i].includes(q) || lowerTexts[nodes[i].text].includes(q))) rank = 3;
      else if (entryLabels[i].some((l) => lowerLabels[l].includes(q))) rank = 4;
      if (rank >= 0) {
        ranked[rank].push(i);
        hits[i] = 1;
      }
    }
    const found = ranked.flat();
    const shown = 50;
    results.replaceChildren(...found.slice(0, shown).map((i) => {
      const b = element('button', nodes[i].missing ? `${nodes[i].id} (no record)` : `${nodes[i].id} \u2014 ${nodes[i].title}`);
      b.type = 'button';
      b.addEventListener('click', () => { select(i); centreOn(i); results.hidden = true; });
      const li = element('li');
      li.append(b);
      return li;
    }));
    results.hidden = found.length === 0;
    $('found').textContent = found.length === 0 ? 'not found'
      : found.length > shown ? `${found.length} found, ${shown} listed` : `${found.length} found`;
    redraw();
    performance.measure('velmora-search', {start, end: performance.now()});
    return found;
  }

  function fillLegend() {
    const samples = {
      move: 'sample', start: 'sample start', ending: 'sample ending', soft_locked: 'sample soft_locked',
      unlinked: 'sample unlinked', unreached: 'sample unreached', missing: 'sample missing',
      entry: 'sample line', records: 'sample line', alternate: 'sample line dashed',
      dead: 'sample line dotted gray', ghosts: 'sample line dotted red', not_number: 'sample line dashed red',
      untaken: 'sample line gray',
    };
    const rows = data.legend.map(([mark, text]) => [samples[mark] || 'sample', text]);
    rows.push(['sample error', 'velmora-check finds an error (red) or a warning (orange) here']);
    const legend = $('legend');
    legend.replaceChildren(element('strong', 'legend'), ...rows.map(([sample, text]) => {
      const row = element('div');
      row.append(element('span', undefined, sample), element('span', text));
      return row;
    }));
  }

  // Panning and zooming by mouse, touch and pen; a press that does not move is a click.
  const pointers = new Map();
  let press = null;
  canvas.addEventListener('pointerdown', (e) => {
    canvas.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, {x: e.offsetX, y: e.offsetY});
    press = pointers.size === 1 ? {x: e.offsetX, y: e.offsetY, moved: 0} : null;
    canvas.focus();
  });
  canvas.addEventListener('pointermove', (e) => {
    const last = pointers.get(e.pointerId);
    if (!last) return;
    const now = {x: e.offsetX, y: e.offsetY};
    if (pointers.size === 1) {
      view.x += now.x - last.x;
      view.y += now.y - last.y;
      if (press) press.moved += Math.abs(now.x - last.x) + Math.abs(now.y - last.y);
    } else if (pointers.size === 2) {
      const [other] = [...pointers.entries()].filter(([id]) => id !== e.pointerId).map(([, p]) => p);
      const before = Math.hypot(last.x - other.x, last.y - other.y) || 1;
      const after = Math.hypot(now.x - other.x, now.y - other.y) || 1;
      zoomAt(after / before, (now.x + other.x) / 2, (now.y + other.y) / 2);
    }
    pointers.set(e.pointerId, now);
    redraw();
  });
  const release = (e) => {
    if (!pointers.delete(e.pointerId)) return;
    if (press && press.moved < 5 && e.type === 'pointerup') {
      const i = nodeAt(e.offsetX, e.offsetY);
      select(i);
      // A move the panel would cover (below the map on a phone) is brought into what it leaves.
      if (i >= 0 && underPanel(i)) centreOn(i);
    }
    press = null;
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    zoomAt(Math.exp(-e.deltaY * (e.deltaMode === 1 ? 0.05 : 0.0015)), e.offsetX, e.offsetY);
  }, {passive: false});
  canvas.addEventListener('keydown', (e) => {
    const step = 60;
    const moves = {ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step]};
    if (moves[e.key]) {
      view.x += moves[e.key][0];
      view.y += moves[e.key][1];
      redraw();
    } else if (e.key === '+' || e.key === '=') {
      zoomAt(1.25, view.width / 2, view.height / 2);
    } else if (e.key === '-') {
      zoomAt(0.8, view.width / 2, view.height / 2);
    } else if (e.key === 'Escape') {
      select(-1);
    } else {
      return;
    }
    e.preventDefault();
  });

  $('fit').addEventListener('click', fit);
  $('zoom_in').addEventListener('click', () => zoomAt(1.5, view.width / 2, view.height / 2));
  $('zoom_out').addEventListener('click', () => zoomAt(1 / 1.5, view.width / 2, view.height / 2));
  $('close').addEventListener('click', () => select(-1));
  $('legend_button').addEventListener('click', () => {
    const legend = $('legend');
    legend.hidden = !legend.hidden;
    $('legend_button').setAttribute('aria-expanded', String(!legend.hidden));
  });
  $('depth').addEventListener('input', () => {
    if (selected >= 0) select(selected);
  });
  const box = $('search');
  box.addEventListener('input', () => search(box.value));
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      const found = search(box.value);
      if (found.length) { select(found[0]); centreOn(found[0]); $('results').hidden = true; }
    } else if (e.key === 'Escape') {
      box.value = '';
      search('');
    }
  });
  window.addEventListener('hashchange', () => selectByHash());
  // An editor showing the page follows its cursor: it names the move by the line of the
  // record the reader shows for it ({type: 'velmora.select', line}).
  window.addEventListener('message', (e) => {
    const m = e.data;
    if (!m || m.type !== 'velmora.select' || !Number.isInteger(m.line)) return;
    const i = nodes.findIndex((n) => !n.missing && n.line === m.line);
    if (i >= 0 && i !== selected) { select(i); centreOn(i); }
  });

  // The move the address names, if it names one; an address whose escapes are
  // not UTF-8 (typed or cut short) names none.
  function selectByHash() {
    let id = '';
    try {
      id = decodeURIComponent(location.hash.slice(1));
    } catch (malformed) {
      return;
    }
    const i = id ? nodes.findIndex((n) => n.id === id) : -1;
    if (i >= 0 && i !== selected) { select(i); centreOn(i); }
  }

  $('summary').textContent = data.summary;
  fillLegend();
  new ResizeObserver(resize).observe(canvas);
  const rect = canvas.getBoundingClientRect();
  view.width = Math.max(1, rect.width);
  view.height = Math.max(1, rect.height);
  fit();
  resize();
  selectByHash();
})();
