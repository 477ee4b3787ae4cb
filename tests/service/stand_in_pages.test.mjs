// The stand-in service's pages in headless Chromium, with the application's page globals stubbed: the main page
// reports readiness once, reads the meeting status with the local token and starts and finishes a meeting; the
// overlay shows captions under a drag handle on a transparent window, its buttons call the overlay commands, and
// its tool bar keeps every button inside the window in each shape.
// Run by CTest (see extra.cmake).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../pages/support/browser.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const TOKEN = 'e'.repeat(64);

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

let service;
let origin;
let browser;

// Starts the stand-in on a port that was free a moment ago. Another test running beside this one can take the port
// in between, and then the stand-in ends at once: try another port.
async function startService() {
  const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const child = spawn(python, ['server.py'], {
      cwd: `${root}tools/stand-in-service`,
      env: { CONTROL_PORT: String(port), OV_LOCAL_TOKEN: TOKEN, ORLAVO_INSTANCE: 'test-instance' },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: child.stdout });
    const first = await new Promise((resolve) => {
      lines.once('line', resolve);
      child.once('exit', () => resolve(null));
    });
    if (first === null && attempt < 5) continue;
    assert.equal(first, `Control server on http://127.0.0.1:${port}`);
    return { child, origin: `http://127.0.0.1:${port}` };
  }
}

before(async () => {
  ({ child: service, origin } = await startService());
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (service) {
    const ended = new Promise((resolve) => service.once('exit', resolve));
    service.stdin.end();
    await ended;
  }
});

// A page with the globals the application's bridge script would define, recording what the page calls.
async function openPage(path) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript((token) => {
    window.__calls = [];
    window.orlavoUi = {
      ready: () => window.__calls.push('ready'),
      onNavigate: (callback) => {
        window.__navigate = callback;
        return () => {};
      },
    };
    window.orlavoAuth = { credential: () => Promise.resolve(token) };
    window.orlavoOverlay = {
      toggle: () => window.__calls.push('toggle'),
      close: () => window.__calls.push('close'),
    };
    window.orlavo = {
      finishMeeting: () => {
        window.__calls.push('finish');
        return Promise.resolve(null);
      },
      setOverlayShape: (shape) => {
        window.__calls.push('shape ' + shape);
        return shape === 'panel' ? Promise.reject(new Error('Invalid shape.')) : Promise.resolve(null);
      },
      setOverlayPinned: (pinned) => {
        window.__calls.push('pinned ' + pinned);
        return Promise.resolve(pinned);
      },
      openApp: () => {
        window.__calls.push('open app');
        return Promise.resolve(null);
      },
      openOverlayMenu: () => {
        window.__calls.push('menu');
        return Promise.resolve(null);
      },
      onOverlayMenu: (callback) => {
        window.__menuAction = callback;
        return () => {};
      },
    };
  }, TOKEN);
  await page.goto(origin + path, { waitUntil: 'load' });
  return { page, errors };
}

async function status() {
  const answer = await fetch(`${origin}/api/status`, { headers: { 'X-OV-Token': TOKEN } });
  return answer.json();
}

test('the main page reports readiness once and drives a meeting with the local token', async () => {
  const { page, errors } = await openPage('/');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'none');
  assert.deepEqual(await page.evaluate(() => window.__calls), ['ready']);

  await page.click('#start');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('in progress'));
  assert.equal((await status()).active, true);

  await page.click('#stop');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'none');
  assert.equal((await status()).active, false);

  await page.click('#overlay');
  await page.evaluate(() => window.__navigate('/live/prep'));
  assert.equal(await page.textContent('#route'), '/live/prep');
  assert.deepEqual(await page.evaluate(() => window.__calls), ['ready', 'toggle']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the main page names the account and binds a sample account or none through the bridge', async () => {
  const { page, errors } = await openPage('/');
  assert.equal(await page.textContent('#account'), 'signed out');
  await page.evaluate(() => {
    window.orlavoAuth.bind = (userId) => {
      window.__calls.push('bind ' + userId);
      return userId === null ? Promise.resolve(null) : Promise.reject(new Error('End the meeting before changing accounts.'));
    };
  });
  await page.click('button[data-account="6f1c3a52-0000-4000-8000-00000000000a"]');
  await page.waitForFunction(
    () => document.getElementById('account-note').textContent === 'End the meeting before changing accounts.');
  assert.deepEqual(await page.evaluate(() => window.__calls), ['ready', 'bind 6f1c3a52-0000-4000-8000-00000000000a']);

  // A bind that succeeded reloads the page from the restarted service.
  const reloaded = page.waitForEvent('load');
  await page.click('#account-card button[data-account=""]');
  await reloaded;
  assert.equal(await page.textContent('#account'), 'signed out');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the overlay shows captions under a drag handle and finishes through the bridge', async () => {
  const { page, errors } = await openPage('/overlay.html');
  assert.ok((await page.locator('#caps p').count()) >= 2);
  assert.equal(await page.locator('[data-drag]').count(), 1);
  await page.click('#finish');
  await page.click('#close');
  assert.deepEqual(await page.evaluate(() => window.__calls), ['finish', 'close']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the overlay buttons switch its shape, pin it and open the app, and show a refusal', async () => {
  const { page, errors } = await openPage('/overlay.html');
  // The page paints only its panel: the window's corners stay transparent.
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');
  await page.click('button[data-shape="tira"]');
  await page.click('#pin');
  await page.waitForFunction(() => document.getElementById('pin').getAttribute('aria-pressed') === 'false');
  await page.click('#open-app');
  await page.click('button[data-shape="panel"]');
  await page.waitForFunction(() => document.getElementById('note').textContent === 'Invalid shape.');
  assert.deepEqual(await page.evaluate(() => window.__calls), ['shape tira', 'pinned false', 'open app', 'shape panel']);
  assert.deepEqual(errors, []);
  await page.close();
});

// Each shape's preset size (the overlay's window): the tool bar wraps rather than pushing buttons out of the
// window or cutting their labels, so every one can be pressed.
test('every button of the overlay bar lies whole inside the window in each shape', async () => {
  const { page, errors } = await openPage('/overlay.html');
  for (const [shape, width, height] of [['tira', 780, 156], ['ventana', 900, 326], ['panel', 440, 640]]) {
    await page.setViewportSize({ width, height });
    const outside = await page.evaluate(() => {
      const panel = document.getElementById('panel').getBoundingClientRect();
      const within = (box, area) =>
        box.left >= area.left && box.top >= area.top && box.right <= area.right && box.bottom <= area.bottom;
      const window = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
      return Array.from(document.querySelectorAll('#bar button'))
        .filter((button) => {
          const box = button.getBoundingClientRect();
          // The panel clips what overflows it; a label wider than its button is cut.
          return !within(box, window) || !within(box, panel) || button.scrollWidth > button.clientWidth;
        })
        .map((button) => button.textContent);
    });
    assert.deepEqual(outside, [], shape);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// The problem report's controls: a 2 x 1 picture from a stubbed bridge, the microphone's status and request,
// and a refused screenshot shown as its text.
test('the main page attaches a screenshot and reads and asks for the microphone', async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(() => {
    const picture = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8DwHwQBEPgD/U6VwW8AAAAASUVORK5CYII=';
    window.__answers = [picture, 'Could not capture the screen.'];
    window.orlavoSystem = {
      captureScreenshot: () => {
        const next = window.__answers.shift();
        return next.startsWith('data:') ? Promise.resolve(next) : Promise.reject(new Error(next));
      },
      permissionStatus: (kind) => Promise.resolve(kind === 'microphone' ? 'denied' : 'unknown'),
      requestPermission: () => Promise.resolve({ opened: true, status: 'denied' }),
    };
  });
  await page.goto(origin + '/', { waitUntil: 'load' });

  await page.click('#attach-screenshot');
  await page.waitForFunction(() => document.getElementById('screenshot-state').textContent.startsWith('2 x 1 pixels'));
  await page.click('#attach-screenshot');
  await page.waitForFunction(
    () => document.getElementById('screenshot-state').textContent === 'error: Could not capture the screen.');

  await page.click('#microphone-status');
  await page.waitForFunction(() => document.getElementById('microphone-state').textContent === 'denied');
  await page.click('#microphone-request');
  await page.waitForFunction(
    () => document.getElementById('microphone-state').textContent === 'denied (settings opened)');
  assert.deepEqual(errors, []);
  await page.close();
});
