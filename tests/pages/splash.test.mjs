// The splash page in real Chromium: its localisation targets, its content-security policy and its wave.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEmbeddedPages } from './support/embedded-pages.mjs';

let pages;
let origin;
let browser;

before(async () => {
  pages = await startEmbeddedPages();
  ({ origin, browser } = pages);
});

after(async () => {
  await pages?.close();
});

// Records every frame the wave draws (the animation frame's time, the canvas size and each slice drawn)
// and every cancelled frame, which marks a stop or a restart.
const RECORD_FRAMES = `
  window.__frames = [];
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((time) => { window.__frameTime = time; callback(time); });
  const cancel = window.cancelAnimationFrame.bind(window);
  window.cancelAnimationFrame = (id) => { window.__frames.push({ restart: true }); cancel(id); };
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...args) {
    window.__frames.push({ time: window.__frameTime, width: this.canvas.width, height: this.canvas.height, slices: [] });
    return clear.apply(this, args);
  };
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    window.__frames.at(-1)?.slices.push(args.slice(1));
    return drawImage.apply(this, args);
  };
`;

// What the native side injects: the four targets set on DOMContentLoaded from JSON string literals.
function localisation(texts) {
  const [lang, first, span, status] = texts.map((text) => JSON.stringify(text));
  return `document.addEventListener("DOMContentLoaded", () => {
    document.documentElement.lang = ${lang};
    document.querySelector(".headline").firstChild.nodeValue = ${first};
    document.querySelector(".headline span").textContent = ${span};
    document.querySelector(".status").textContent = ${status};
  });`;
}

async function openSplash({ initScripts = [], reducedMotion = 'no-preference' } = {}) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()}: ${response.url()}`);
  });
  for (const script of initScripts) await page.addInitScript(script);
  await page.emulateMedia({ reducedMotion });
  await page.setViewportSize({ width: 860, height: 590 });
  await page.goto(`${origin}/index.html`, { waitUntil: 'load' });
  return { page, problems };
}

function targets(page) {
  return page.evaluate(() => {
    const headline = document.querySelector('.headline');
    return {
      lang: document.documentElement.lang,
      firstIsText: headline.firstChild.nodeType === Node.TEXT_NODE,
      first: headline.firstChild.nodeValue,
      spans: headline.querySelectorAll('span').length,
      span: document.querySelector('.headline span').textContent,
      status: document.querySelector('.status').textContent,
    };
  });
}

const frames = (page) => page.evaluate(() => window.__frames.filter((frame) => !frame.restart));
// The frames drawn since the last stop or restart.
const lastRun = async (page) => {
  const all = await page.evaluate(() => window.__frames);
  return all.slice(all.findLastIndex((frame) => frame.restart) + 1);
};
const waveState = (page) => page.evaluate(() => document.querySelector('.wave').dataset.state);
const waitForState = (page, state) =>
  page.waitForFunction((s) => document.querySelector('.wave').dataset.state === s, state, { timeout: 5000 });
const nextFrames = (page, count) =>
  page.waitForFunction((n) => window.__frames.length >= n, count, { timeout: 5000 });

function expectedShift(x, width, phase) {
  const position = x / width;
  return (Math.sin(position * 8 - phase * 1.5) * 8 + Math.sin(position * 17 + phase * 1.1) * 4) * width / 620;
}

// Every slice of the frames since a (re)start: width, place and shift as the wave's formula gives them.
function assertFramesFollowFormula(recorded) {
  assert.ok(recorded.length >= 3, 'at least three frames drawn');
  const startTime = recorded[0].time;
  for (const [index, frame] of recorded.entries()) {
    if (index > 0) assert.ok(frame.time - recorded[index - 1].time >= 33, 'at most one frame every 33 ms');
    const slice = Math.max(3, Math.round(frame.width / 220));
    assert.equal(frame.slices.length, Math.ceil(frame.width / slice));
    const phase = (frame.time - startTime) / 1000;
    frame.slices.forEach(([, , , , dx, dy, dw, dh], i) => {
      assert.equal(dx, i * slice);
      assert.equal(dw, Math.min(slice, frame.width - dx));
      assert.equal(dh, frame.height);
      assert.ok(Math.abs(dy - expectedShift(dx, frame.width, phase)) < 1e-9, `shift of slice ${i}`);
    });
  }
}

test('the page is Spanish by default and carries the four targets, its title and its policy', async () => {
  const { page, problems } = await openSplash();
  try {
    assert.deepEqual(await targets(page), {
      lang: 'es', firstIsText: true, first: 'Cada voz, ', spans: 1, span: 'más clara.', status: 'Preparando Orlavo…',
    });
    assert.equal(await page.title(), 'Orlavo');
    const look = await page.evaluate(async () => {
      await document.fonts.ready;
      const css = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
      return {
        policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
        background: css('body', 'backgroundColor'),
        headline: css('.headline', 'color'),
        span: css('.headline span', 'color'),
        manrope: document.fonts.check('16px "Manrope"') && [...document.fonts].some((f) => f.status === 'loaded'),
        images: [...document.images].map((image) => image.naturalWidth > 0),
      };
    });
    assert.deepEqual(look, {
      policy: "default-src 'none'; style-src 'unsafe-inline'; font-src 'self'; img-src 'self'; script-src 'self'",
      background: 'rgb(18, 17, 9)',
      headline: 'rgb(255, 255, 255)',
      span: 'rgb(167, 139, 250)',
      manrope: true,
      images: [true, true],
    });
    assert.deepEqual(problems, [], 'the page loads everything it uses under its own policy');
  } finally {
    await page.close();
  }
});

test('the localisation script sets the English texts through the four targets', async () => {
  const english = ['en', 'Every voice, ', 'clearer.', 'Preparing Orlavo…'];
  const { page } = await openSplash({ initScripts: [localisation(english)] });
  try {
    assert.deepEqual(await targets(page), {
      lang: 'en', firstIsText: true, first: 'Every voice, ', spans: 1, span: 'clearer.', status: 'Preparing Orlavo…',
    });
    assert.equal(await page.locator('.headline').innerText(), 'Every voice, clearer.');
  } finally {
    await page.close();
  }
});

test('the policy blocks an inline script', async () => {
  const { page } = await openSplash();
  try {
    const outcome = await page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (event) => resolve({
        directive: event.effectiveDirective, ran: window.__inlineRan === true,
      }), { once: true });
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.body.append(script);
    }));
    assert.deepEqual(outcome, { directive: 'script-src-elem', ran: false });
    assert.equal(await page.evaluate(() => window.__inlineRan), undefined);
  } finally {
    await page.close();
  }
});

test('the wave animates in slices by its formula, at most every 33 ms, and restarts on resize', async () => {
  const { page } = await openSplash({ initScripts: [RECORD_FRAMES] });
  try {
    await nextFrames(page, 4);
    assert.equal(await waveState(page), 'animating');
    const before = await page.evaluate(() => document.querySelector('.wave canvas').toDataURL());
    const count = (await frames(page)).length;
    await nextFrames(page, count + 2);
    const later = await page.evaluate(() => document.querySelector('.wave canvas').toDataURL());
    assert.notEqual(later, before, 'the canvas changes between frames');
    const firstRun = await lastRun(page);
    assertFramesFollowFormula(firstRun);
    const box = () => page.evaluate(() => {
      const wave = document.querySelector('.wave');
      return { width: wave.clientWidth, height: wave.clientHeight };
    });
    const small = await box();
    assert.deepEqual([firstRun[0].width, firstRun[0].height], [small.width, small.height], 'ratio 1 at first');

    // A device pixel ratio of 3 is capped at 2; the change of size restarts the animation from phase 0.
    const cdp = await page.context().newCDPSession(page);
    await page.evaluate(() => { window.__frames = []; });
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 700, height: 500, deviceScaleFactor: 3, mobile: false });
    await page.waitForFunction(() => window.__frames.some((frame) => frame.restart));
    await page.waitForFunction(() => window.__frames.length - window.__frames.findLastIndex((f) => f.restart) > 4);
    const resized = await lastRun(page);
    const large = await box();
    assert.notEqual(large.width, small.width);
    assert.deepEqual([resized[0].width, resized[0].height], [Math.round(large.width * 2), Math.round(large.height * 2)]);
    assertFramesFollowFormula(resized);
  } finally {
    await page.close();
  }
});

test('the wave shows the still image under reduced motion and while the page is hidden', async () => {
  const { page } = await openSplash({ initScripts: [RECORD_FRAMES], reducedMotion: 'reduce' });
  const still = () => page.evaluate(() => ({
    state: document.querySelector('.wave').dataset.state,
    image: getComputedStyle(document.querySelector('.wave img')).visibility,
    canvas: getComputedStyle(document.querySelector('.wave canvas')).display,
  }));
  const idle = async () => {
    const count = (await frames(page)).length;
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    return (await frames(page)).length - count;
  };
  try {
    assert.deepEqual(await still(), { state: 'still', image: 'visible', canvas: 'none' });
    assert.equal(await idle(), 0, 'nothing is drawn under reduced motion');

    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await nextFrames(page, 2);
    assert.equal(await waveState(page), 'animating');

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await waitForState(page, 'still'); // the media query's change arrives with the next rendering update
    assert.deepEqual(await still(), { state: 'still', image: 'visible', canvas: 'none' });
    assert.equal(await idle(), 0, 'the animation stops when reduced motion is switched on');

    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await waitForState(page, 'animating');
    const setHidden = (hidden) => page.evaluate((value) => {
      Object.defineProperty(document, 'hidden', { value, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: value ? 'hidden' : 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    assert.deepEqual(await still(), { state: 'still', image: 'visible', canvas: 'none' });
    assert.equal(await idle(), 0, 'nothing is drawn while the page is hidden');
    await setHidden(false);
    await waitForState(page, 'animating');
  } finally {
    await page.close();
  }
});

test('the wave stays still for good once the main window shows', async () => {
  const { page } = await openSplash({ initScripts: [RECORD_FRAMES] });
  try {
    await nextFrames(page, 2);
    assert.equal(await waveState(page), 'animating');
    // What native code evaluates in the splash once the main window shows.
    await page.evaluate('window.dispatchEvent(new Event("orlavo-splash-settle"));');
    assert.equal(await waveState(page), 'still');
    await page.setViewportSize({ width: 700, height: 500 });  // a resize would otherwise restart it
    const count = (await frames(page)).length;
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    assert.equal((await frames(page)).length, count, 'nothing is drawn once settled');
    assert.equal(await waveState(page), 'still');
  } finally {
    await page.close();
  }
});
