// The framework's page-side object on its own: the messages it posts, how native answers reach it,
// its callback registry and its event registry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServer, openPage, settle, ipcScript } from './support/bridge-harness.mjs';

let opened;
const env = useBrowserAndServer({}, async () => {
  opened = await openPage(env.browser.context, env.server, '/');
  await opened.native.waitFor('oauth_pending');
});

const IPC = 'window.__ORLAVO_INTERNALS__';

test('invoke posts one JSON text per call and settles through its two one-shot callbacks', async () => {
  const { page, native } = opened;
  const first = settle(page, `${IPC}.invoke('probe_one', { a: 1, skip: undefined })`);
  const second = settle(page, `${IPC}.invoke('probe_two')`);
  const one = await native.waitFor('probe_one');
  const two = await native.waitFor('probe_two');
  assert.deepEqual(JSON.parse(one.text), { cmd: 'probe_one', ok: one.ok, err: one.err, args: { a: 1 } });
  assert.deepEqual(two.args, {});
  assert.equal(new Set([one.ok, one.err, two.ok, two.err]).size, 4);
  await one.resolve({ answer: [1, 'two'] });
  await two.reject('no such command');
  assert.deepEqual(await first, { ok: true, value: { answer: [1, 'two'] } });
  assert.deepEqual(await second, { ok: false, isError: false, message: 'no such command' });
  // Both callbacks of a settled call are gone: late or repeated answers change nothing.
  await one.reject('late');
  await one.resolve('again');
  await two.resolve('late');
  assert.deepEqual(await page.evaluate('window.__pageErrors'), []);
});

test('invoke rejects with a text when the call cannot be sent', async (t) => {
  const cases = [
    [`${IPC}.invoke(42, {})`, 'command name must be a string'],
    [`${IPC}.invoke('probe', { n: 1n })`, /BigInt/],
    [`${IPC}.invoke('probe', (() => { const o = {}; o.self = o; return o; })())`, /circular/],
  ];
  for (const [expression, message] of cases) {
    await t.test(expression, async () => {
      const outcome = await settle(opened.page, expression);
      assert.equal(outcome.ok, false);
      assert.equal(outcome.isError, false);
      assert.match(outcome.message, message instanceof RegExp ? message : new RegExp(`^${message}$`));
    });
  }
});

test('a byte payload goes out as Base64 in place of the argument object', async () => {
  const { page, native } = opened;
  await page.evaluate(`void ${IPC}.invoke('bytes_buffer', new Uint8Array([0, 255, 104, 105]).buffer)`);
  await page.evaluate(`void ${IPC}.invoke('bytes_view', new Uint8Array([9, 0, 1, 2, 3]).subarray(1, 4))`);
  const buffer = await native.waitFor('bytes_buffer');
  const view = await native.waitFor('bytes_view');
  assert.deepEqual([buffer.bytes, buffer.args], ['AP9oaQ==', undefined]);
  assert.deepEqual([view.bytes, view.args], ['AAEC', undefined]);
});

test('callbacks: one-shot ones run once, others until unregistered; unknown ids are ignored', async () => {
  const result = await opened.page.evaluate(`(() => {
    const got = [];
    const once = ${IPC}.transformCallback((v) => got.push(['once', v]), true);
    const many = ${IPC}.transformCallback((v) => got.push(['many', v]));
    ${IPC}.runCallback(once, 1);
    ${IPC}.runCallback(once, 2);
    ${IPC}.runCallback(many, 3);
    ${IPC}.runCallback(many, 4);
    ${IPC}.unregisterCallback(many);
    ${IPC}.runCallback(many, 5);
    ${IPC}.runCallback(987654, 6);
    return { got, distinct: once !== many, numbers: Number.isInteger(once) && Number.isInteger(many) };
  })()`);
  assert.deepEqual(result, { got: [['once', 1], ['many', 3], ['many', 4]], distinct: true, numbers: true });
});

test('a callback that throws is reported as an uncaught error of the page, and runCallback returns', async () => {
  const result = await opened.page.evaluate(`(() => {
    window.__pageErrors.length = 0;
    const id = ${IPC}.transformCallback(() => { throw new Error('handler broke'); });
    ${IPC}.runCallback(id, null);
    return new Promise((resolve) => setTimeout(() => resolve(window.__pageErrors.slice()), 20));
  })()`);
  assert.deepEqual(result, ['Uncaught Error: handler broke']);
});

test('the event registry forgets the handler of an accepted listener', async () => {
  const { page, native } = opened;
  await page.evaluate(`(() => {
    window.__events = [];
    window.__handler = ${IPC}.transformCallback((m) => window.__events.push(m.payload));
    ${IPC}.invoke('event:listen', { event: 'probe-event', target: { kind: 'Any' }, handler: window.__handler });
  })()`);
  await native.flush();
  const listen = native.named('event:listen').find((m) => m.args.event === 'probe-event');
  await native.emit('probe-event', 'first');
  await page.evaluate(`window.__ORLAVO_EVENTS__.unregisterListener('other-event', ${listen.args.handler})`);
  await page.evaluate(`window.__ORLAVO_EVENTS__.unregisterListener('probe-event', 424242)`);
  await native.emit('probe-event', 'second');
  const { eventId } = native.listeners.find((l) => l.event === 'probe-event');
  await page.evaluate(`window.__ORLAVO_EVENTS__.unregisterListener('probe-event', ${eventId})`);
  await native.emit('probe-event', 'third');
  assert.deepEqual(await page.evaluate('window.__events'), ['first', 'second']);
});

test('the two globals cannot be replaced, and a second injection keeps the first object', async () => {
  const { page } = opened;
  const result = await page.evaluate(`(() => {
    const before = window.__ORLAVO_INTERNALS__;
    window.__ORLAVO_INTERNALS__ = {};
    const deleted = delete window.__ORLAVO_EVENTS__;
    const d = Object.getOwnPropertyDescriptor(window, '__ORLAVO_INTERNALS__');
    return { same: window.__ORLAVO_INTERNALS__ === before, deleted, frozen: Object.isFrozen(before),
             writable: d.writable, configurable: d.configurable, enumerable: d.enumerable };
  })()`);
  assert.deepEqual(result,
    { same: true, deleted: false, frozen: true, writable: false, configurable: false, enumerable: false });
  const twice = await openPage(env.browser.context, env.server, '/', {});
  await twice.page.addInitScript('window.__firstInvoke = window.__ORLAVO_INTERNALS__.invoke;');
  await twice.page.addInitScript(ipcScript('function () { throw new Error("second"); }'));
  await twice.page.reload();
  assert.equal(await twice.page.evaluate('window.__ORLAVO_INTERNALS__.invoke === window.__firstInvoke'), true);
  await twice.native.waitFor('oauth_pending', 2);
  await twice.page.close();
});
