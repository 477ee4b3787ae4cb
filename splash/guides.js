// The snap guides drawn over the work area while the overlay is resized. The native side calls
// renderGuides(state) on every step of the resize and clearGuides() at its end. The page has no texts of its
// own: every text comes from the state and is set as text, never as markup.
(() => {
  'use strict';

  const RADIUS = 16;
  const canvas = document.getElementById('ghosts');
  const tags = document.getElementById('tags');
  const chip = document.getElementById('chip');
  let targetBox = document.getElementById('target'); // replaced by a fresh box whenever the target changes
  let targetKey = null;

  const num = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
  const text = (value) => (typeof value === 'string' ? value : '');
  const rectOf = (value) => {
    const r = value && typeof value === 'object' ? value : {};
    return { x: num(r.x), y: num(r.y), w: num(r.w), h: num(r.h) };
  };

  function roundRect(ctx, r, radius) {
    const k = Math.max(0, Math.min(radius, r.w / 2, r.h / 2));
    ctx.moveTo(r.x + k, r.y);
    ctx.arcTo(r.x + r.w, r.y, r.x + r.w, r.y + r.h, k);
    ctx.arcTo(r.x + r.w, r.y + r.h, r.x, r.y + r.h, k);
    ctx.arcTo(r.x, r.y + r.h, r.x, r.y, k);
    ctx.arcTo(r.x, r.y, r.x + r.w, r.y, k);
    ctx.closePath();
  }

  function context() {
    const ratio = window.devicePixelRatio || 1;
    const width = window.innerWidth;
    const height = window.innerHeight;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    return { ctx, width, height };
  }

  function label(ghost) {
    const tag = document.createElement('div');
    tag.className = 'tag';
    tag.append(document.createTextNode(text(ghost.label)));
    const hint = document.createElement('span');
    hint.className = 'hint';
    hint.textContent = text(ghost.hint);
    tag.append(hint);
    return tag;
  }

  function drawGhost(ctx, width, height, ghost, hole) {
    ctx.save();
    // Nothing is filled inside the overlay's own rect.
    ctx.beginPath();
    ctx.rect(0, 0, width, height);
    roundRect(ctx, hole, RADIUS);
    ctx.clip('evenodd');
    ctx.beginPath();
    roundRect(ctx, ghost, RADIUS);
    ctx.fillStyle = 'rgba(0, 0, 0, 0.3)';
    ctx.fill();
    ctx.restore();
    ctx.beginPath();
    roundRect(ctx, { x: ghost.x + 0.75, y: ghost.y + 0.75, w: ghost.w - 1.5, h: ghost.h - 1.5 }, RADIUS);
    ctx.setLineDash([4, 3]);
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = 'rgba(255, 255, 255, 0.35)';
    ctx.stroke();
  }

  function placeChip(state, anchor, width, height) {
    const win = rectOf(state.window);
    const title = chip.querySelector('.title');
    const sub = chip.querySelector('.sub');
    const parts = Array.isArray(state.sub) ? state.sub.map(text) : [];
    title.textContent = text(state.title);
    sub.replaceChildren(document.createTextNode(parts[0] ?? ''));
    if (parts[1]) {
      const key = document.createElement('kbd');
      key.textContent = parts[1];
      sub.append(key, document.createTextNode(parts[2] ?? ''));
    }
    chip.classList.toggle('free', state.snap === null || state.snap === undefined);
    chip.hidden = false;
    const w = chip.offsetWidth;
    const h = chip.offsetHeight;
    const cx = anchor.right ? win.x : win.x + win.w;
    const cy = anchor.bottom ? win.y : win.y + win.h;
    let x = anchor.right ? cx - w - 20 : cx + 20;
    let y = anchor.bottom ? cy - h - 12 : cy - h / 2;
    if (x + w > width - 8) x = cx - w - 20;
    if (x < 8) x = Math.min(cx + 20, width - w - 8);
    y = Math.min(Math.max(y, 8), height - h - 8);
    chip.style.left = `${x}px`;
    chip.style.top = `${y}px`;
  }

  let shown = null; // the state on screen, placed again once the font has loaded (widths change with it)

  function renderGuides(state) {
    shown = state;
    const s = state && typeof state === 'object' ? state : {};
    const anchor = s.anchor && typeof s.anchor === 'object' ? s.anchor : {};
    const ghosts = Array.isArray(s.ghosts) ? s.ghosts.filter((g) => g && typeof g === 'object') : [];
    const hole = rectOf(s.window);
    const { ctx, width, height } = context();
    tags.replaceChildren();

    let chosen = null;
    for (const ghost of ghosts) {
      const r = rectOf(ghost);
      if (s.snap !== null && s.snap !== undefined && ghost.key === s.snap) {
        chosen = { ghost, r };
        continue;
      }
      drawGhost(ctx, width, height, r, hole);
      const tag = label(ghost);
      tags.append(tag);
      tag.style.top = `${anchor.bottom === true ? r.y + 10 : r.y + r.h - 34}px`;
      // The right-hand case is set as a right offset, so it holds whatever width the text takes.
      if (anchor.right === true) tag.style.left = `${r.x + 10}px`;
      else tag.style.right = `${width - (r.x + r.w - 10)}px`;
    }

    if (chosen) {
      if (targetKey !== chosen.ghost.key) {
        // A new box, so that its entry animation runs again.
        const fresh = document.createElement('div');
        fresh.id = 'target';
        fresh.className = 'enter';
        targetBox.replaceWith(fresh);
        targetBox = fresh;
        targetKey = chosen.ghost.key;
      }
      targetBox.replaceChildren(label(chosen.ghost));
      Object.assign(targetBox.style, {
        left: `${chosen.r.x}px`, top: `${chosen.r.y}px`, width: `${chosen.r.w}px`, height: `${chosen.r.h}px`,
      });
      targetBox.hidden = false;
    } else {
      targetBox.hidden = true;
      targetKey = null;
    }
    placeChip(s, { right: anchor.right === true, bottom: anchor.bottom === true }, width, height);
  }

  function clearGuides() {
    shown = null;
    context();
    tags.replaceChildren();
    targetBox.hidden = true;
    targetKey = null;
    chip.hidden = true;
  }

  document.fonts.load('650 12px Manrope').then(() => {
    if (shown) renderGuides(shown);
  }, () => {});

  window.renderGuides = renderGuides;
  window.clearGuides = clearGuides;
})();
