// The OAuth relay: every accepted outcome reaches the page's callbacks once per page load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServer, openPage } from './support/bridge-harness.mjs';

const env = useBrowserAndServer();

const outcome = (id, result = { code: `code-${id}` }) => ({ id, result });

// Registers a callback named `name` that records [name, result] in window.__seen (and throws when `throws`).
function register(page, name, { throws = false } = {}) {
  return page.evaluate(`(() => {
    window.__seen = window.__seen || [];
    window.__remove = window.__remove || {};
    window.__remove[${JSON.stringify(name)}] = orlavoAuth.onOAuthCallback((result) => {
      window.__seen.push([${JSON.stringify(name)}, result]);
      ${throws ? "throw new Error('callback failed');" : ''}
    });
  })()`);
}
const seen = (page) => page.evaluate('window.__seen || []');
const consumed = (native) => native.named('oauth_consumed').map((m) => m.args);

async function mainPage() {
  const opened = await openPage(env.browser.context, env.server, '/');
  await opened.native.waitFor('oauth_pending');
  return opened;
}

test('an outcome pending at start goes to the first callback registered, once, and is confirmed', async () => {
  const { page, native } = await mainPage();
  await native.named('oauth_pending')[0].resolve(outcome('a1'));
  await native.flush();
  assert.deepEqual(consumed(native), []);
  await register(page, 'first');
  await native.waitFor('oauth_consumed');
  await register(page, 'second');
  await native.emit('oauth-callback', outcome('a1'));
  await native.flush();
  assert.deepEqual(await seen(page), [['first', { code: 'code-a1' }]]);
  assert.deepEqual(consumed(native), [{ id: 'a1' }]);
  await page.close();
});

test('an event before any callback stays pending and reaches every callback in registration order', async () => {
  const { page, native } = await mainPage();
  await native.emit('oauth-callback', outcome('b1', { error: 'access_denied' }));
  // Both registrations happen in one script run; the delivery comes after that run and reaches both.
  await page.evaluate(`window.__seen = [];
    orlavoAuth.onOAuthCallback((r) => window.__seen.push(['x', r]));
    orlavoAuth.onOAuthCallback((r) => window.__seen.push(['y', r]));`);
  await native.waitFor('oauth_consumed');
  assert.deepEqual(await seen(page), [['x', { error: 'access_denied' }], ['y', { error: 'access_denied' }]]);
  // oauth_pending answering the same outcome late changes nothing.
  await native.named('oauth_pending')[0].resolve(outcome('b1', { error: 'access_denied' }));
  await native.flush();
  assert.equal((await seen(page)).length, 2);
  assert.deepEqual(consumed(native), [{ id: 'b1' }]);
  await page.close();
});

test('payloads that are not a usable outcome are ignored', async (t) => {
  const ignored = [
    null,
    'text',
    { id: 7, result: { code: 'c' } },
    { result: { code: 'c' } },
    { id: 'n1' },
    { id: 'n2', result: null },
    { id: 'n3', result: {} },
    { id: 'n4', result: { code: '' } },
    { id: 'n5', result: { error: 0 } },
    { id: 'n6', result: { state: 'x' } },
  ];
  const { page, native } = await mainPage();
  await register(page, 'cb');
  for (const payload of ignored) {
    await t.test(JSON.stringify(payload), async () => {
      await native.emit('oauth-callback', payload);
      await native.flush();
      assert.deepEqual(await seen(page), []);
    });
  }
  assert.deepEqual(consumed(native), []);
  await page.close();
});

test('repeated ids are delivered once; a new id replaces an undelivered older outcome', async () => {
  const { page, native } = await mainPage();
  await native.emit('oauth-callback', outcome('c1'));
  await native.emit('oauth-callback', outcome('c1', { code: 'other' }));
  await native.emit('oauth-callback', outcome('c2'));
  await register(page, 'cb');
  await native.waitFor('oauth_consumed');
  await native.emit('oauth-callback', outcome('c2'));
  await native.emit('oauth-callback', outcome('c3'));
  await native.emit('oauth-callback', outcome('c3'));
  // An id delivered two outcomes ago is no longer remembered: only the last delivered id is.
  await native.emit('oauth-callback', outcome('c2', { code: 'again' }));
  await native.flush();
  assert.deepEqual(await seen(page),
    [['cb', { code: 'code-c2' }], ['cb', { code: 'code-c3' }], ['cb', { code: 'again' }]]);
  assert.deepEqual(consumed(native), [{ id: 'c2' }, { id: 'c3' }, { id: 'c2' }]);
  await page.close();
});

test('a removed callback gets nothing; a callback registered after a delivery gets only later outcomes',
  async () => {
    const { page, native } = await mainPage();
    await register(page, 'gone');
    await page.evaluate('window.__remove.gone()');
    await register(page, 'early');
    await native.emit('oauth-callback', outcome('d1'));
    await register(page, 'late');
    await native.emit('oauth-callback', outcome('d2'));
    await native.flush();
    assert.deepEqual(await seen(page), [
      ['early', { code: 'code-d1' }],
      ['early', { code: 'code-d2' }],
      ['late', { code: 'code-d2' }],
    ]);
    await page.close();
  });

test('a throwing callback ends that delivery unconfirmed; the relay goes on with later outcomes', async () => {
  const { page, native } = await mainPage();
  await register(page, 'before');
  await register(page, 'thrower', { throws: true });
  await register(page, 'after');
  await native.emit('oauth-callback', outcome('e1'));
  await native.flush();
  assert.deepEqual(await seen(page), [['before', { code: 'code-e1' }], ['thrower', { code: 'code-e1' }]]);
  assert.deepEqual(consumed(native), []);
  assert.deepEqual(await page.evaluate('window.__pageErrors'), ['Uncaught Error: callback failed']);
  // The outcome counts as delivered for this page load.
  await native.emit('oauth-callback', outcome('e1'));
  await page.evaluate('window.__remove.thrower()');
  await native.emit('oauth-callback', outcome('e2'));
  await native.waitFor('oauth_consumed');
  assert.deepEqual((await seen(page)).slice(2), [['before', { code: 'code-e2' }], ['after', { code: 'code-e2' }]]);
  assert.deepEqual(consumed(native), [{ id: 'e2' }]);
  // Native code still holds e1, so the next page load delivers it.
  await page.reload();
  const again = await native.waitFor('oauth_pending', 2);
  await again.resolve(outcome('e1'));
  await register(page, 'reloaded');
  await native.waitFor('oauth_consumed', 2);
  assert.deepEqual(await seen(page), [['reloaded', { code: 'code-e1' }]]);
  await page.close();
});

test('a refused oauth_pending (the overlay page) is ignored and the relay still takes events', async () => {
  const { page, native } = await openPage(env.browser.context, env.server, '/overlay.html');
  await (await native.waitFor('oauth_pending')).reject('Unauthorized origin.');
  await register(page, 'cb');
  await native.emit('oauth-callback', outcome('f1'));
  await native.waitFor('oauth_consumed');
  assert.deepEqual(await seen(page), [['cb', { code: 'code-f1' }]]);
  assert.deepEqual(await page.evaluate('window.__pageErrors'), []);
  await page.close();
});
