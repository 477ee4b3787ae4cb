// The snap guides page in real Chromium: a state in, the tags, the target box and the chip out.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEmbeddedPages, openPage, scriptJson } from './support/embedded-pages.mjs';

let pages;
before(async () => {
  pages = await startEmbeddedPages();
});
after(async () => {
  await pages?.close();
});

const VIEW = { width: 1920, height: 1040 };
const ghost = (key, label, hint, x, y, w, h) => ({ key, label, hint, x, y, w, h });
// A resize from the tira towards the ventana, left and bottom edges kept (as the native side builds it).
const STATE = {
  anchor: { bottom: true, right: false },
  ghosts: [
    ghost('tira', 'Strip', 'just the current phrase', 570, 820, 780, 156),
    ghost('ventana', 'Window', 'the usual one', 570, 650, 900, 326),
    ghost('panel', 'Panel', 'tall, to the side', 570, 336, 440, 640),
  ],
  snap: 'ventana',
  sub: ['Hold ', 'Alt', ' to keep your size'],
  title: 'Release to make it Window',
  window: { x: 570, y: 646, w: 900, h: 330 },
};

async function openGuides() {
  const opened = await openPage(pages, '/guides.html', { viewport: VIEW });
  await opened.goto();
  await opened.page.evaluate(() => document.fonts.load('650 12px Manrope'));
  return opened;
}

const render = (page, state) => page.evaluate(`window.renderGuides && window.renderGuides(${scriptJson(state)})`);

function layout(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height };
    };
    const target = document.getElementById('target');
    const chip = document.getElementById('chip');
    return {
      tags: [...document.querySelectorAll('#tags .tag')].map((tag) => ({ text: tag.textContent, ...box(tag) })),
      target: target.hidden ? null : { text: target.textContent, ...box(target) },
      chip: chip.hidden ? null : {
        title: chip.querySelector('.title').textContent,
        sub: chip.querySelector('.sub').textContent,
        key: chip.querySelector('kbd')?.textContent ?? null,
        free: chip.classList.contains('free'),
        ...box(chip),
      },
    };
  });
}

test('the target is a box of its own; the other shapes get tags on their anchored side', async () => {
  const { page, problems } = await openGuides();
  await render(page, STATE);
  await page.waitForFunction(() => document.getAnimations().length === 0);
  const shown = await layout(page);
  assert.deepEqual(shown.tags.map((tag) => tag.text), ['Stripjust the current phrase', 'Panel' + 'tall, to the side']);
  // Bottom anchor: 10 below the ghost's top; left anchor: 10 from the ghost's right edge.
  const strip = shown.tags[0];
  assert.equal(strip.y, 830);
  assert.equal(Math.round(strip.x + strip.w), 570 + 780 - 10);
  assert.deepEqual({ x: shown.target.x, y: shown.target.y, w: shown.target.w, h: shown.target.h },
    { x: 570, y: 650, w: 900, h: 326 });
  assert.equal(shown.target.text, 'Windowthe usual one');
  assert.equal(shown.chip.title, 'Release to make it Window');
  assert.equal(shown.chip.sub, 'Hold Alt to keep your size');
  assert.equal(shown.chip.key, 'Alt');
  assert.equal(shown.chip.free, false);
  // Bottom anchor, left anchor: right of the window's right edge, above its top edge.
  assert.equal(shown.chip.x, 570 + 900 + 20);
  assert.equal(Math.round(shown.chip.y + shown.chip.h), 646 - 12);
  assert.deepEqual(problems, []);
  await page.close();
});

test('without a target every ghost is tagged and the chip is marked free', async () => {
  const { page } = await openGuides();
  const state = {
    ...STATE, snap: null, anchor: { bottom: false, right: true }, title: 'Stays at your size',
    sub: ['Bring the edge to a guide to snap to that shape', '', ''],
    window: { x: 1700, y: 900, w: 200, h: 120 },
  };
  await render(page, state);
  const shown = await layout(page);
  assert.equal(shown.tags.length, 3);
  assert.equal(shown.target, null);
  assert.equal(shown.chip.key, null);
  assert.equal(shown.chip.free, true);
  // Right anchor: left of the window's left edge; kept 8 inside the page's bottom.
  assert.equal(Math.round(shown.chip.x + shown.chip.w), 1700 - 20);
  assert.ok(shown.chip.y + shown.chip.h <= 1040 - 8);
  await page.evaluate(() => window.clearGuides());
  const cleared = await layout(page);
  assert.deepEqual(cleared, { tags: [], target: null, chip: null });
  await page.close();
});

test('a new target key inserts a new box, so its entry animation runs again', async () => {
  const { page } = await openGuides();
  await render(page, STATE);
  await page.evaluate(() => { document.getElementById('target').dataset.first = 'yes'; });
  await render(page, { ...STATE, window: { x: 570, y: 640, w: 905, h: 336 } });
  assert.equal(await page.evaluate(() => document.getElementById('target').dataset.first), 'yes', 'same key: same box');
  await render(page, { ...STATE, snap: 'panel' });
  assert.equal(await page.evaluate(() => document.getElementById('target').dataset.first ?? null), null);
  await page.close();
});

test('hostile strings are drawn as text', async () => {
  const { page, problems } = await openGuides();
  const hostile = '<img src=x onerror="window.__owned=1"></script><b>x</b>\u2028';
  await render(page, {
    ...STATE, title: hostile, sub: [hostile, hostile, hostile],
    ghosts: STATE.ghosts.map((g) => ({ ...g, label: hostile, hint: hostile })),
  });
  const info = await page.evaluate(() => ({
    owned: window.__owned ?? null,
    injected: document.querySelectorAll('img, b').length,
    title: document.querySelector('#chip .title').textContent,
  }));
  assert.deepEqual(info, { owned: null, injected: 0, title: '<img src=x onerror="window.__owned=1"></script><b>x</b>\u2028' });
  assert.deepEqual(problems, []);
  await page.close();
});
