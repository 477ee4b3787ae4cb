// The overlay menu page in real Chromium: state in, DOM and "/__action/<id>" navigations out.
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

// Everything on: every item enabled, the pin switch shown.
const FULL = {
  lang: 'en', scale: 100, theme: 'dark', keyboard: false, reading: 'both', shape: 'ventana', paused: false,
  canPause: true, micOn: true, micAvailable: true, frozen: false, canMark: true, canRecap: true, light: false,
  canPin: true, pinned: false, anchor: 'top',
};

// The menu page with every action navigation recorded (as sent, not decoded) and answered "204 No Content", which
// leaves the page where it is, as the native side's refusal does.
async function openMenu(state) {
  const isAction = (url) => new URL(url).pathname.startsWith('/__action/');
  const opened = await openPage(pages, '/menu.html');
  const actions = [];
  await opened.page.route((url) => isAction(url.href), (route) => {
    actions.push(new URL(route.request().url()).pathname.slice('/__action/'.length));
    return route.fulfill({ status: 204 });
  });
  await opened.goto();
  if (state !== undefined) await render(opened.page, state);
  return { ...opened, actions };
}

const render = (page, state) => page.evaluate(`window.renderMenu(${scriptJson(state)})`);
const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
const focused = (page) => page.evaluate(() => document.activeElement?.dataset.action ?? document.activeElement?.id);

test('each item sends exactly its own action id', async () => {
  const { page, actions, problems } = await openMenu(FULL);
  const ids = ['read-both', 'read-source', 'shape-tira', 'shape-ventana', 'shape-panel', 'text-smaller', 'text-bigger',
    'pause', 'mic', 'freeze', 'mark', 'recap', 'theme', 'pin', 'open-app', 'close', 'finish'];
  for (const id of ids) {
    await render(page, { ...FULL, scale: 115 });
    const before = actions.length;
    await page.click(`[data-action="${id}"]`);
    await settle(page);
    assert.deepEqual(actions.slice(before), [id], id);
  }
  // Each answered navigation ends as an aborted request; nothing else may fail.
  assert.deepEqual(problems.filter((problem) => !problem.includes('/__action/')), []);
  await page.close();
});

test('texts follow the language, and disabled items send nothing', async () => {
  const { page, actions } = await openMenu({ lang: 'fr', reading: 'off', paused: true, micOn: false, canPin: false });
  const info = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    label: document.getElementById('panel').getAttribute('aria-label'),
    text: document.getElementById('panel').innerText,
    disabled: [...document.querySelectorAll('button:disabled')].map((b) => b.dataset.action),
    pin: document.querySelectorAll('[data-action="pin"]').length,
  }));
  assert.equal(info.lang, 'es');
  assert.equal(info.label, 'Más opciones');
  for (const text of ['Esta reunión no tiene traducción', 'Seguir la captura', 'Volver a transcribir mi micrófono',
    '¿Qué me perdí?', 'Finalizar la reunión']) {
    assert.ok(info.text.includes(text), text);
  }
  assert.deepEqual(info.disabled.sort(), ['mark', 'mic', 'pause', 'recap']);
  assert.equal(info.pin, 0);
  await page.click('[data-action="pause"]', { force: true });
  await settle(page);
  assert.deepEqual(actions, []);

  await render(page, { ...FULL, paused: false, micOn: true });
  const english = await page.evaluate(() => document.getElementById('panel').innerText);
  for (const text of ['Pause capture', 'Stop transcribing my microphone', 'Always on top of other windows', 'Show']) {
    assert.ok(english.includes(text), text);
  }
  await page.close();
});

test('the text size steps between 85 and 150 percent', async () => {
  const cases = [
    { scale: 150, press: 'text-bigger', sent: [], shown: '150%' },
    { scale: 140, press: 'text-bigger', sent: ['text-bigger'], shown: '150%' },
    { scale: 100, press: 'text-bigger', sent: ['text-bigger'], shown: '115%' },
    { scale: 100, press: 'text-smaller', sent: ['text-smaller'], shown: '85%' },
    { scale: 85, press: 'text-smaller', sent: [], shown: '85%' },
    { scale: 90, press: 'text-smaller', sent: ['text-smaller'], shown: '85%' },
  ];
  const { page, actions } = await openMenu();
  for (const c of cases) {
    await render(page, { ...FULL, scale: c.scale });
    const before = actions.length;
    await page.click(`[data-action="${c.press}"]`, { force: true });
    await settle(page);
    assert.deepEqual(actions.slice(before), c.sent, `${c.press} from ${c.scale}`);
    assert.equal(await page.textContent('output'), c.shown, `${c.press} from ${c.scale}`);
  }
  await page.close();
});

test('keyboard: arrows move between enabled stops, Enter sends once, Escape and Tab dismiss', async () => {
  const { page, actions } = await openMenu({ ...FULL, canPause: false });
  // The first stop's selected option has the focus.
  assert.equal(await focused(page), 'read-both');
  await page.keyboard.press('ArrowUp'); // wraps to the last
  assert.equal(await focused(page), 'finish');
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(page), 'shape-ventana');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(page), 'shape-panel');
  await page.keyboard.press('ArrowRight'); // wraps within the stop
  assert.equal(await focused(page), 'shape-tira');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown'); // over the stepper; pause is disabled and skipped
  assert.equal(await focused(page), 'mic');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.keyboard), 'on');
  await page.keyboard.press('Enter');
  await settle(page);
  assert.deepEqual(actions, ['mic']);

  for (const key of ['Escape', 'Tab']) {
    await render(page, FULL);
    await page.keyboard.press(key);
    await settle(page);
    assert.equal(actions.at(-1), '__close', key);
  }
  await page.close();
});

test('a press outside the panel dismisses; the panel opens upwards for the bottom anchor', async () => {
  const { page, actions } = await openMenu({ ...FULL, anchor: 'bottom' });
  await page.waitForFunction(() => document.getAnimations().length === 0);
  const box = await page.evaluate(() => {
    const r = document.getElementById('panel').getBoundingClientRect();
    return { right: innerWidth - r.right, bottom: innerHeight - r.bottom, width: r.width };
  });
  assert.deepEqual(box, { right: 40, bottom: 40, width: 328 });
  await page.mouse.click(5, 5);
  await settle(page);
  assert.deepEqual(actions, ['__close']);

  await page.evaluate(() => window.hideMenu());
  assert.equal(await page.evaluate(() => document.getElementById('panel').hidden), true);
  await page.close();
});

test('hostile strings in the state never become markup', async () => {
  const hostile = '<img src=x onerror="window.__owned=1"></script><b>x</b>\u2028';
  const state = { ...FULL };
  for (const key of Object.keys(state)) if (key !== 'canPin') state[key] = hostile;
  state[hostile] = hostile;
  const { page, problems, actions } = await openMenu(state);
  const info = await page.evaluate(() => ({
    owned: window.__owned ?? null,
    images: document.querySelectorAll('img, b').length,
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    percent: document.querySelector('output').textContent,
  }));
  assert.deepEqual(info, { owned: null, images: 0, lang: 'es', theme: 'dark', percent: '100%' });
  assert.deepEqual(actions, []);
  assert.deepEqual(problems, []);
  await page.close();
});
