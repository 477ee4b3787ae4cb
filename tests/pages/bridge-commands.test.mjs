// Each wrapper's command, the arguments that reach native code (after the JSON trip), its answer, and
// rejections turned into Errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServer, openPage, settle } from './support/bridge-harness.mjs';

let main;
let overlay;
const env = useBrowserAndServer({}, async () => {
  main = await openPage(env.browser.context, env.server, '/');
  overlay = await openPage(env.browser.context, env.server, '/overlay.html');
});

// [page, call expression, command, arguments as native code receives them]
const INVOKED = [
  ['overlay', 'orlavo.setOverlayPinned(true)', 'overlay_set_pinned', { pinned: true }],
  ['overlay', "orlavo.setOverlayPinned('true')", 'overlay_set_pinned', { pinned: false }],
  ['overlay', 'orlavo.setOverlayPinned(1)', 'overlay_set_pinned', { pinned: false }],
  ['overlay', 'orlavo.setOverlayPinned()', 'overlay_set_pinned', { pinned: false }],
  ['overlay', "orlavo.setOverlayShape('tira')", 'overlay_set_shape', { shape: 'tira' }],
  ['overlay', 'orlavo.setOverlayShape(5)', 'overlay_set_shape', { shape: '5' }],
  ['overlay', 'orlavo.setOverlayShape()', 'overlay_set_shape', { shape: 'undefined' }],
  ['overlay', 'orlavo.setOverlayShape(null)', 'overlay_set_shape', { shape: 'null' }],
  ['overlay', "orlavo.openOverlayMenu({ pinned: true, shape: 'panel' }, '12', undefined, null)", 'overlay_menu',
    { state: { pinned: true, shape: 'panel' }, x: 12, y: 0, top: 0 }],
  ['overlay', "orlavo.openOverlayMenu(null, 3.5, -0, 'abc')", 'overlay_menu', { state: null, x: 3.5, y: 0, top: 0 }],
  ['overlay', "orlavo.openOverlayMenu(undefined, true, '  7 ', NaN)", 'overlay_menu', { x: 1, y: 7, top: 0 }],
  ['overlay', 'orlavo.finishMeeting()', 'overlay_finish', {}],
  ['overlay', 'orlavo.openApp()', 'overlay_open_app', {}],
  ['main', "orlavoSystem.openPrivacy('microphone')", 'open_privacy_settings', { kind: 'microphone' }],
  ['main', 'orlavoSystem.openPrivacy()', 'open_privacy_settings', {}],
  ['main', "orlavoSystem.permissionStatus('microphone')", 'permission_status', { kind: 'microphone' }],
  ['main', 'orlavoSystem.requestPermission(42)', 'request_permission', { kind: 42 }],
  ['main', 'orlavoSystem.captureScreenshot()', 'report_screenshot', {}],
  ['main', "orlavoBilling.open('https://pay.example/x')", 'billing_open', { url: 'https://pay.example/x' }],
  ['main', 'orlavoUpdates.get()', 'updates_get', {}],
  ['main', 'orlavoUpdates.check()', 'updates_check', {}],
  ['main', 'orlavoUpdates.restart()', 'updates_restart', {}],
  ['main', 'orlavoUpdates.download()', 'updates_download', {}],
  ['main', 'orlavoAuth.read()', 'auth_read', {}],
  ['main', "orlavoAuth.write('{\"s\":1}')", 'auth_write', { value: '{"s":1}' }],
  ['main', 'orlavoAuth.write({ a: [1] })', 'auth_write', { value: { a: [1] } }],
  ['main', 'orlavoAuth.clear()', 'auth_clear', {}],
  ['main', "orlavoAuth.bind('6f1c3a52-0000-4000-8000-000000000001')", 'auth_bind',
    { userId: '6f1c3a52-0000-4000-8000-000000000001' }],
  ['main', 'orlavoAuth.bind(null)', 'auth_bind', { userId: null }],
  ['main', 'orlavoAuth.bind()', 'auth_bind', {}],
  ['main', 'orlavoAuth.credential()', 'local_credential', {}],
  ['overlay', 'orlavoAuth.credential()', 'local_credential', {}],
  ['main', 'orlavoAuth.oauthRedirectUrl()', 'oauth_redirect_url', {}],
  ['main', "orlavoAuth.openOAuth('https://auth.example/authorize')", 'oauth_open',
    { url: 'https://auth.example/authorize' }],
  ['main', 'orlavoAuth.cancelOAuth()', 'oauth_cancel', {}],
  ['main', 'orlavoTelemetry.getConsent()', 'telemetry_get_consent', {}],
  ['main', 'orlavoTelemetry.setConsent({ usage: true, errors: false })', 'telemetry_set_consent',
    { value: { usage: true, errors: false } }],
  ['main', "orlavoUi.openLegal('https://orlavo.example/terms')", 'legal_open', { url: 'https://orlavo.example/terms' }],
];

// [page, call expression, command, arguments]: calls that return nothing and never report a failure.
const SENT = [
  ['main', 'orlavoOverlay.toggle()', 'toggle_overlay', {}],
  ['overlay', 'orlavoOverlay.close()', 'overlay_close', {}],
  ['main', "orlavoUi.setLanguage('en')", 'ui_language_changed', { language: 'en' }],
  ['main', 'orlavoUi.setLanguage(7)', 'ui_language_changed', { language: 7 }],
  ['main', 'orlavoUi.ready()', 'startup_ready', {}],
];

const pages = () => ({ main, overlay });

test('each promise-returning member invokes its command with shaped arguments and answers its result',
  async (t) => {
    for (const [where, expression, cmd, args] of INVOKED) {
      await t.test(expression, async () => {
        const { page, native } = pages()[where];
        const before = native.named(cmd).length;
        const outcome = settle(page, expression);
        const call = await native.waitFor(cmd, before + 1);
        assert.deepEqual(call.args, args);
        const answer = { answered: expression };
        await call.resolve(answer);
        assert.deepEqual(await outcome, { ok: true, value: answer });
      });
    }
  });

test('send members return nothing, and a failure of their command reaches no one', async (t) => {
  for (const [where, expression, cmd, args] of SENT) {
    await t.test(expression, async () => {
      const { page, native } = pages()[where];
      const before = native.named(cmd).length;
      assert.equal(await page.evaluate(`${expression} === undefined`), true);
      const call = await native.waitFor(cmd, before + 1);
      assert.deepEqual(call.args, args);
      await call.reject('Unauthorized origin.');
      await native.flush();
      assert.deepEqual(await page.evaluate('window.__pageErrors'), []);
    });
  }
});

test('a rejection becomes an Error whose message is the rejection text', async (t) => {
  // [the value native code rejects with (as a script literal), the Error's message]
  const cases = [
    ['"Unauthorized origin."', 'Unauthorized origin.'],
    ['"Origen no autorizado."', 'Origen no autorizado.'],
    ['""', ''],
    ['{ "message": "invalid args `x` for command `overlay_menu`" }', 'invalid args `x` for command `overlay_menu`'],
    ['{ "message": 42 }', '42'],
    ['{ "message": null, "code": 1 }', '[object Object]'],
    ['17', '17'],
    ['null', 'null'],
    ['undefined', 'undefined'],
  ];
  const { page, native } = main;
  for (const [literal, message] of cases) {
    await t.test(literal, async () => {
      const before = native.named('auth_read').length;
      const outcome = settle(page, 'orlavoAuth.read()');
      const call = await native.waitFor('auth_read', before + 1);
      await page.evaluate(`window.__ORLAVO_INTERNALS__.runCallback(${call.err}, ${literal})`);
      assert.deepEqual(await outcome, { ok: false, isError: true, message });
    });
  }
});

test('a transport that fails gives promise members an Error and send members silence', async () => {
  const broken = await openPage(env.browser.context, env.server, '/', {
    transport: "function () { throw new Error('transport closed'); }",
  });
  assert.deepEqual(await settle(broken.page, 'orlavoAuth.read()'),
    { ok: false, isError: true, message: 'transport closed' });
  await broken.page.evaluate("orlavoUi.ready(); orlavoOverlay.toggle(); orlavoUi.setLanguage('es')");
  await broken.page.evaluate('new Promise((resolve) => setTimeout(resolve, 0))');
  assert.deepEqual(await broken.page.evaluate('window.__pageErrors'), []);
  await broken.page.close();
});
