// The page-side object with a transport that hands back a promise of the answer (the text
// [callback id, value]), as the reply-carrying message handler of the GTK backend does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServer, openPage, settle } from './support/bridge-harness.mjs';

// Records each message and keeps its answer's promise and resolver under the message's ok id.
const REPLY_TRANSPORT = `(function (parse) {
  window.__answers = {};
  window.__answerPromises = {};
  return function (message) {
    window.__orlavoTestPost(message);
    var ok = parse(message).ok;
    var promise = new Promise(function (resolve) { window.__answers[ok] = resolve; });
    window.__answerPromises[ok] = promise;
    return promise;
  };
})(JSON.parse)`;

let opened;
const env = useBrowserAndServer({}, async () => {
  opened = await openPage(env.browser.context, env.server, '/', { transport: REPLY_TRANSPORT });
  await opened.native.waitFor('oauth_pending');
});

const IPC = 'window.__ORLAVO_INTERNALS__';
const answer = (page, call, value) => page.evaluate(`window.__answers[${call.ok}](${JSON.stringify(value)})`);

async function newCall(name) {
  const { page, native } = opened;
  const before = native.named(name).length;
  const outcome = settle(page, `${IPC}.invoke('${name}', {})`);
  return { outcome, call: await native.waitFor(name, before + 1) };
}

test('the answer handed back settles the call through its callbacks, once', async (t) => {
  const cases = [
    ['resolves with the value', (c) => [c.ok, { a: [1, 'ü'] }], { ok: true, value: { a: [1, 'ü'] } }],
    ['rejects with the error text', (c) => [c.err, 'Unauthorized origin.'],
      { ok: false, isError: false, message: 'Unauthorized origin.' }],
  ];
  for (const [name, pair, expected] of cases) {
    await t.test(name, async () => {
      const { outcome, call } = await newCall('reply_probe');
      await answer(opened.page, call, JSON.stringify(pair(call)));
      assert.deepEqual(await outcome, expected);
      // The pair's callbacks are gone: a late answer through either changes nothing.
      await call.resolve('late');
      await call.reject('late');
    });
  }
  assert.deepEqual(await opened.page.evaluate('window.__pageErrors'), []);
});

test('nothing handed back leaves the call waiting for an answer by script', async () => {
  const { outcome, call } = await newCall('dropped_probe');
  await answer(opened.page, call, undefined);
  await call.resolve('answered by script');
  assert.deepEqual(await outcome, { ok: true, value: 'answered by script' });
});

test('page scripts that replace JSON.parse or Promise.prototype.then neither see nor change an answer', async () => {
  const { page } = opened;
  await page.evaluate(`(() => {
    const realThen = Promise.prototype.then;
    window.__seen = [];
    JSON.parse = () => [0, 'hijacked'];
    Promise.prototype.then = function (...args) {
      if (Object.values(window.__answerPromises).includes(this)) window.__seen.push('then');
      return realThen.apply(this, args);
    };
  })()`);
  const { outcome, call } = await newCall('guarded_probe');
  await answer(page, call, JSON.stringify([call.ok, { real: true }]));
  assert.deepEqual(await outcome, { ok: true, value: { real: true } });
  assert.deepEqual(await page.evaluate('window.__seen'), []);
});
