// Event members: what their callbacks receive, and that the unsubscribe functions really unsubscribe.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServer, openPage } from './support/bridge-harness.mjs';

const env = useBrowserAndServer();

// Subscribes `member` with a callback that records what it receives in window.__got[key].
function subscribe(page, member, key = 'a') {
  return page.evaluate(`(() => {
    window.__got = window.__got || {};
    window.__got[${JSON.stringify(key)}] = [];
    window.__unsub = window.__unsub || {};
    window.__unsub[${JSON.stringify(key)}] = ${member}((v) => window.__got[${JSON.stringify(key)}].push(v));
    return typeof window.__unsub[${JSON.stringify(key)}];
  })()`);
}
const got = (page, key = 'a') => page.evaluate(`window.__got[${JSON.stringify(key)}]`);
const unsubscribe = (page, key = 'a') => page.evaluate(`window.__unsub[${JSON.stringify(key)}]()`);

test('each event member listens to its event and shapes the payload', async (t) => {
  // [page, member, event, payloads emitted, what the callback receives]
  const cases = [
    ['/', 'orlavoOverlay.onState', 'overlay-state', [true, false, 0, 'yes', null], [true, false, false, true, false]],
    ['/overlay.html', 'orlavoOverlay.onState', 'overlay-state', [1], [true]],
    ['/overlay.html', 'orlavo.onOverlayMenu', 'overlay-menu', ['pin', 7, null], ['pin', '7', 'null']],
    ['/', 'orlavoUpdates.onState', 'updates-state',
      [{ version: '0.3.4', state: 'available', next: null, progress: 0, notes: 'x' }],
      [{ version: '0.3.4', state: 'available', next: null, progress: 0, notes: 'x' }]],
    ['/', 'orlavoUi.onNavigate', 'ui-navigate', ['/live/prep', 5], ['/live/prep', 5]],
  ];
  for (const [path, member, event, payloads, received] of cases) {
    await t.test(`${member} on ${path}`, async () => {
      const { page, native } = await openPage(env.browser.context, env.server, path);
      assert.equal(await subscribe(page, member), 'function');
      const listen = await native.waitFor('event:listen', 2);
      assert.deepEqual(listen.args, { event, target: { kind: 'Any' }, handler: listen.args.handler });
      for (const payload of payloads) await native.emit(event, payload);
      assert.deepEqual(await got(page), received);
      await page.close();
    });
  }
});

test('unsubscribing forgets the listener on both sides, once', async () => {
  const { page, native } = await openPage(env.browser.context, env.server, '/');
  await subscribe(page, 'orlavoUi.onNavigate', 'a');
  await subscribe(page, 'orlavoUi.onNavigate', 'b');
  await native.emit('ui-navigate', '/one');
  const [a] = native.listeners.filter((l) => l.event === 'ui-navigate');
  await unsubscribe(page, 'a');
  const unlisten = await native.waitFor('event:unlisten');
  assert.deepEqual(unlisten.args, { event: 'ui-navigate', eventId: a.eventId });
  await native.emit('ui-navigate', '/two');
  // A delivery already on its way when the page unsubscribed reaches no one either.
  await native.run(a.handler, { event: 'ui-navigate', id: a.eventId, payload: '/late' });
  await unsubscribe(page, 'a');
  await native.flush();
  assert.deepEqual(await got(page, 'a'), ['/one']);
  assert.deepEqual(await got(page, 'b'), ['/one', '/two']);
  assert.equal(native.named('event:unlisten').length, 1);
  await page.close();
});

test('an unsubscribe made before the listen request answered takes effect once it answers', async () => {
  const { page, native } = await openPage(env.browser.context, env.server, '/');
  await native.waitFor('event:listen');
  native.holdListens = true;
  await subscribe(page, 'orlavoOverlay.onState');
  const listen = await native.waitFor('event:listen', 2);
  await unsubscribe(page);
  await unsubscribe(page);
  await native.flush();
  assert.equal(native.named('event:unlisten').length, 0);
  const eventId = native.nextEventId;
  await native.acceptListen(listen);
  await native.waitFor('event:unlisten');
  await native.emit('overlay-state', true);
  await native.flush();
  assert.deepEqual(native.named('event:unlisten').map((m) => m.args), [{ event: 'overlay-state', eventId }]);
  assert.deepEqual(await got(page), []);
  await page.close();
});

test('a listen request that fails leaves nothing to unsubscribe and reports nothing', async () => {
  const { page, native } = await openPage(env.browser.context, env.server, '/');
  await native.waitFor('event:listen');
  native.holdListens = true;
  await subscribe(page, 'orlavoOverlay.onState');
  const listen = await native.waitFor('event:listen', 2);
  await listen.reject('event permission denied');
  await unsubscribe(page);
  await native.flush();
  assert.equal(native.named('event:unlisten').length, 0);
  assert.deepEqual(await page.evaluate('window.__pageErrors'), []);
  await page.close();
});
