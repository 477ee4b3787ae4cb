// Which globals the bridge script defines, where, and how.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserAndServer, startServer, openPage } from './support/bridge-harness.mjs';

const env = useBrowserAndServer();

const ALL = ['orlavoOverlay', 'orlavo', 'orlavoSystem', 'orlavoBilling', 'orlavoUpdates', 'orlavoAuth',
  'orlavoTelemetry', 'orlavoUi'];
const MAIN = ['orlavoOverlay', 'orlavoSystem', 'orlavoBilling', 'orlavoUpdates', 'orlavoAuth', 'orlavoTelemetry',
  'orlavoUi'];
const OVERLAY = ['orlavoOverlay', 'orlavo', 'orlavoAuth', 'orlavoTelemetry', 'orlavoUi'];

// The globals of ours that the window holds, in the order in which they were defined.
const definedGlobals = `Object.keys(window).filter((k) => ${JSON.stringify(ALL)}.includes(k))`;

test('the overlay page is exactly the path "/overlay.html"; every other page gets the main globals', async (t) => {
  const cases = [
    ['/', MAIN],
    ['/live/prep', MAIN],
    ['/overlay.html', OVERLAY],
    ['/overlay.html?shape=tira#caps', OVERLAY],
    ['/overlay.html/', MAIN],
    ['/Overlay.html', MAIN],
    ['/x/overlay.html', MAIN],
    ['/overlay.htm', MAIN],
  ];
  for (const [path, expected] of cases) {
    await t.test(path, async () => {
      const { page } = await openPage(env.browser.context, env.server, path);
      assert.deepEqual(await page.evaluate(definedGlobals), expected);
      await page.close();
    });
  }
});

test('members of each global', async () => {
  const members = (names) =>
    `Object.fromEntries(${JSON.stringify(names)}.map((n) => [n, Object.keys(window[n])]))`;
  const main = await openPage(env.browser.context, env.server, '/');
  assert.deepEqual(await main.page.evaluate(members(MAIN)), {
    orlavoOverlay: ['toggle', 'close', 'onState'],
    orlavoSystem: ['platform', 'openPrivacy', 'permissionStatus', 'requestPermission', 'captureScreenshot'],
    orlavoBilling: ['open'],
    orlavoUpdates: ['get', 'check', 'restart', 'download', 'onState'],
    orlavoAuth: ['read', 'write', 'clear', 'bind', 'credential', 'oauthRedirectUrl', 'openOAuth', 'cancelOAuth',
      'onOAuthCallback'],
    orlavoTelemetry: ['getConsent', 'setConsent'],
    orlavoUi: ['setLanguage', 'ready', 'openLegal', 'onNavigate'],
  });
  assert.equal(await main.page.evaluate('orlavoSystem.platform'), 'linux');
  const overlay = await openPage(env.browser.context, env.server, '/overlay.html');
  assert.deepEqual(await overlay.page.evaluate(members(['orlavo'])), {
    orlavo: ['setOverlayPinned', 'setOverlayShape', 'openOverlayMenu', 'onOverlayMenu', 'finishMeeting', 'openApp'],
  });
  await main.page.close();
  await overlay.page.close();
});

test('the platform "darwin" adds the clip members; any other name does not', async () => {
  const darwin = await openPage(env.browser.context, env.server, '/', { platform: 'darwin' });
  assert.equal(await darwin.page.evaluate('orlavoSystem.platform'), 'darwin');
  for (const [member, cmd] of [['startClip', 'clip_start'], ['stopClip', 'clip_stop'], ['cancelClip', 'clip_cancel']]) {
    await darwin.page.evaluate(`void orlavoSystem.${member}()`);
    assert.deepEqual((await darwin.native.waitFor(cmd)).args, {});
  }
  const win = await openPage(env.browser.context, env.server, '/', { platform: 'win32' });
  assert.deepEqual(
    await win.page.evaluate("['startClip', 'stopClip', 'cancelClip'].filter((m) => m in orlavoSystem)"), []);
  assert.equal(await win.page.evaluate('orlavoSystem.platform'), 'win32');
  await darwin.page.close();
  await win.page.close();
});

test('globals are frozen, enumerable, not writable, configurable', async () => {
  const { page } = await openPage(env.browser.context, env.server, '/');
  const report = await page.evaluate(`(() => {
    const d = Object.getOwnPropertyDescriptor(window, 'orlavoAuth');
    const original = window.orlavoAuth;
    window.orlavoAuth = 1;
    orlavoAuth.read = null;
    const replaced = window.orlavoAuth !== original || orlavoAuth.read === null;
    const deleted = delete window.orlavoUi && !('orlavoUi' in window);
    return { enumerable: d.enumerable, writable: d.writable, configurable: d.configurable,
             frozen: Object.isFrozen(original), replaced, deleted };
  })()`);
  assert.deepEqual(report,
    { enumerable: true, writable: false, configurable: true, frozen: true, replaced: false, deleted: true });
  await page.close();
});

test('the overlay test is made once: a later path change keeps the globals of the first path', async () => {
  const { page } = await openPage(env.browser.context, env.server, '/overlay.html');
  await page.evaluate("history.pushState(null, '', '/')");
  assert.deepEqual(await page.evaluate(definedGlobals), OVERLAY);
  await page.close();
});

test('the script starts by listening to "oauth-callback" and asking for the pending outcome', async () => {
  const { page, native } = await openPage(env.browser.context, env.server, '/');
  await native.flush();
  assert.deepEqual(native.messages.map((m) => [m.cmd, m.args]), [
    ['event:listen', { event: 'oauth-callback', target: { kind: 'Any' }, handler: native.messages[0].args.handler }],
    ['oauth_pending', {}],
  ]);
  assert.equal(typeof native.messages[0].args.handler, 'number');
  await page.close();
});

test('without the framework object the script defines and installs nothing', async () => {
  const html = '<!doctype html><html><head></head><body><div id="hud">h</div>' +
    '<div data-drag id="bar" style="height:50px">bar</div></body></html>';
  const local = await startServer({ '/overlay.html': html });
  for (const path of ['/', '/overlay.html']) {
    const { page } = await openPage(env.browser.context, local, path, { ipc: false });
    assert.deepEqual(await page.evaluate(definedGlobals), []);
    if (path === '/overlay.html') {
      // No style, no drag listener, no error hook: nothing stops the press's default action either.
      assert.equal(await page.evaluate("getComputedStyle(document.getElementById('hud')).display"), 'block');
      assert.equal(await page.evaluate('document.querySelectorAll("style").length'), 0);
      await page.evaluate("addEventListener('mousedown', (e) => { window.__prevented = e.defaultPrevented; })");
      await page.mouse.click(20, 50);
      assert.equal(await page.evaluate('window.__prevented'), false);
    }
    await page.close();
  }
  await local.close();
});
