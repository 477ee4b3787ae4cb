// The splash page's wave: the ribbon image redrawn into a canvas in vertical slices that sway.
(() => {
  'use strict';

  const FRAME_MS = 33;
  const box = document.querySelector('.wave');
  const image = box && box.querySelector('img');
  const canvas = box && box.querySelector('canvas');
  const context = canvas && canvas.getContext('2d');
  if (!context) return;
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  let frame = 0;          // pending animation frame, 0 when stopped
  let started = null;     // time of the first frame since the last (re)start
  let lastDraw = -Infinity;
  // Once the main window shows, the wave stays still: its drawing would compete with the main page's work
  // in the same web process.
  let settled = false;

  function draw(now) {
    const width = canvas.width;
    const height = canvas.height;
    const phase = (now - started) / 1000;
    const slice = Math.max(3, Math.round(width / 220));
    const scale = image.naturalWidth / width;
    context.clearRect(0, 0, width, height);
    for (let x = 0; x < width; x += slice) {
      const position = x / width;
      const shift = (Math.sin(position * 8 - phase * 1.5) * 8 + Math.sin(position * 17 + phase * 1.1) * 4) * width / 620;
      const w = Math.min(slice, width - x);
      context.drawImage(image, x * scale, 0, w * scale, image.naturalHeight, x, shift, w, height);
    }
  }

  function tick(now) {
    frame = requestAnimationFrame(tick);
    if (started === null) started = now;
    if (now - lastDraw < FRAME_MS) return;
    lastDraw = now;
    draw(now);
    if (box.dataset.state !== 'animating') box.dataset.state = 'animating';
  }

  function stop() {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    box.dataset.state = 'still';
  }

  function start() {
    stop();
    if (settled || document.hidden || reducedMotion.matches || !image.complete || image.naturalWidth === 0) return;
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    canvas.width = Math.max(1, Math.round(box.clientWidth * ratio));
    canvas.height = Math.max(1, Math.round(box.clientHeight * ratio));
    started = null;
    lastDraw = -Infinity;
    frame = requestAnimationFrame(tick);
  }

  window.addEventListener('orlavo-splash-settle', () => {
    settled = true;
    stop();
  });
  document.addEventListener('visibilitychange', start);
  reducedMotion.addEventListener('change', start);
  window.addEventListener('resize', start);
  if (image.complete) start();
  else image.addEventListener('load', start, { once: true });
})();
