// What the script does on its own: the error hook, and on the overlay page the style and the drag rules
// (driven by real mouse input).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServer, openPage } from './support/bridge-harness.mjs';
import { OVERLAY_PAGE } from './support/bridge-overlay-page.mjs';

const env = useBrowserAndServer({ '/overlay.html': OVERLAY_PAGE, '/': OVERLAY_PAGE });

const drags = (native) => native.named('overlay_start_dragging').length;

test('script errors are reported only while the page is at "/overlay.html"', async (t) => {
  // [page opened, path the page moves to first (or null), reports expected for two errors]
  const cases = [
    ['/', null, 0],
    ['/overlay.html', null, 2],
    ['/', '/overlay.html', 2],
    ['/overlay.html', '/overlay.html?x=1', 2],
    ['/overlay.html', '/overlay.html/', 0],
  ];
  for (const [path, movedTo, expected] of cases) {
    await t.test(`${path} → ${movedTo}`, async () => {
      const { page, native } = await openPage(env.browser.context, env.server, path);
      if (movedTo) await page.evaluate(`history.pushState(null, '', ${JSON.stringify(movedTo)})`);
      await page.evaluate(`setTimeout(() => { throw new Error('boom'); });
        Promise.reject(new Error('rejected'));
        new Promise((resolve) => setTimeout(resolve, 20))`);
      await native.flush();
      assert.equal((await page.evaluate('window.__pageErrors')).length, 2);
      assert.deepEqual(native.named('telemetry_overlay_error').map((m) => m.args), Array(expected).fill({}));
      await page.close();
    });
  }
});

test('an event callback that throws counts as a script error of the overlay', async () => {
  const { page, native } = await openPage(env.browser.context, env.server, '/overlay.html');
  await page.evaluate("orlavo.onOverlayMenu(() => { throw new Error('menu handler'); })");
  await native.waitFor('event:listen', 2);
  await native.emit('overlay-menu', 'pin');
  await native.waitFor('telemetry_overlay_error');
  await page.close();
});

test('the overlay page hides #hud and #rail, even against the page\'s own !important rules', async () => {
  const overlay = await openPage(env.browser.context, env.server, '/overlay.html');
  const display = (page) => page.evaluate(`['hud', 'rail', 'caps'].map(
    (id) => getComputedStyle(document.getElementById(id)).display)`);
  assert.deepEqual(await display(overlay.page), ['none', 'none', 'block']);
  const styles = (page) => page.evaluate("[...document.querySelectorAll('style')].map((s) => s.textContent)");
  const own = 'body { margin: 0; } #hud, #rail { display: block !important; }';
  assert.deepEqual(await styles(overlay.page), [own, '#hud, #rail { display: none !important; }']);
  assert.equal(await overlay.page.evaluate('document.head.lastElementChild.tagName'), 'STYLE');
  const main = await openPage(env.browser.context, env.server, '/');
  assert.deepEqual(await display(main.page), ['block', 'block', 'block']);
  assert.deepEqual(await styles(main.page), [own]);
  await overlay.page.close();
  await main.page.close();
});

// Presses the element `id` (at its centre, or at `at` = [x, y] in the viewport) with `button` and tells
// whether the overlay asked to be dragged and whether the press's default action was prevented.
async function press(opened, { id, at, button = 'left' }) {
  const { page, native } = opened;
  const [x, y] = at ?? await page.evaluate(`(() => {
    const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`);
  const before = drags(native);
  await page.mouse.move(x, y);
  await page.mouse.down({ button });
  await page.mouse.up({ button });
  await native.flush();
  const prevented = await page.evaluate('window.__lastPress.prevented');
  return { dragged: drags(native) - before, prevented };
}

test('which presses start dragging the overlay', async (t) => {
  // [viewport height, element, button, drags]
  const cases = [
    [400, 'handle', 'left', true],
    [400, 'handle-text', 'left', true],
    [400, 'handle', 'right', false],
    [400, 'handle', 'middle', false],
    [400, 'outside', 'left', false],
    [400, 'button-label', 'left', false],
    [400, 'link', 'left', false],
    [400, 'anchor-no-href', 'left', false],
    [400, 'field', 'left', false],
    [400, 'choice', 'left', false],
    [400, 'notes', 'left', false],
    [400, 'menu-item', 'left', false],
    [400, 'role-upper', 'left', true],
    [400, 'role-menubar', 'left', true],
    [400, 'caps', 'left', false],
    [400, 'caps-line', 'left', false],
    [400, 'assist', 'left', false],
    [400, 'drag-in-button', 'left', false],
    [199, 'caps', 'left', true],
    [199, 'caps-line', 'left', true],
    [199, 'assist', 'left', true],
    [199, 'button-label', 'left', false],
    [199, 'menu-item', 'left', false],
    [199, 'handle', 'left', true],
    [200, 'caps', 'left', false],
  ];
  for (const height of [400, 199, 200]) {
    const opened = await openPage(env.browser.context, env.server, '/overlay.html', { viewport: { width: 600, height } });
    for (const [h, id, button, expected] of cases.filter((c) => c[0] === height)) {
      await t.test(`height ${h}: ${button} press on #${id}`, async () => {
        const result = await press(opened, { id, button });
        assert.deepEqual(result, { dragged: expected ? 1 : 0, prevented: expected });
      });
    }
    await opened.page.close();
  }
});

test('the bottom-right 16 × 16 corner never starts a drag; the rest of the edges do', async (t) => {
  const width = 600;
  const height = 400;
  const opened = await openPage(env.browser.context, env.server, '/overlay.html', { viewport: { width, height } });
  // [x, y, drags] inside #corner, which carries data-drag and fills the bottom-right of the viewport
  const cases = [
    [width - 1, height - 1, false],
    [width - 10, height - 10, false],
    [width - 15, height - 15, false],
    [width - 16, height - 16, true],
    [width - 16, height - 1, true],
    [width - 1, height - 16, true],
    [width - 40, height - 2, true],
    [width - 2, height - 40, true],
  ];
  for (const [x, y, expected] of cases) {
    await t.test(`(${x}, ${y})`, async () => {
      const result = await press(opened, { at: [x, y] });
      assert.deepEqual(result, { dragged: expected ? 1 : 0, prevented: expected });
    });
  }
  await opened.page.close();
});

test('the main page never drags, whatever it marks', async () => {
  const opened = await openPage(env.browser.context, env.server, '/', { viewport: { width: 600, height: 150 } });
  assert.deepEqual(await press(opened, { id: 'handle' }), { dragged: 0, prevented: false });
  assert.deepEqual(await press(opened, { id: 'caps' }), { dragged: 0, prevented: false });
  await opened.page.close();
});
