// Pages with the framework's page-side object and the bridge script, served from a loopback HTTP server,
// and a stand-in for the native side that records every command and answers the way native code does:
// by evaluating runCallback in the page.
import { createServer } from 'node:http';
import { before, after } from 'node:test';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const ipcText = readFileSync(`${root}src/framework/page/ipc.js`, 'utf8');
const bridgeText = readFileSync(`${root}src/main/bridge/bridge.js`, 'utf8');

const TRANSPORT = 'function (message) { window.__orlavoTestPost(message); }';
const MARKER = '__flush__';
const WAIT_MS = 5000;

export function ipcScript(transport = TRANSPORT) {
  return ipcText.replaceAll('__ORLAVO_IPC_TRANSPORT__', transport);
}

export function bridgeScript(platform = 'linux') {
  return bridgeText.replaceAll('__OV_PLATFORM__', platform);
}

export const PLAIN_PAGE = '<!doctype html><html><head><title>page</title></head><body><p>page</p></body></html>';

// Serves `pages` (path -> HTML) and PLAIN_PAGE for every other path.
export async function startServer(pages = {}) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    response.end(pages[path] ?? PLAIN_PAGE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

export class NativeStandIn {
  constructor(page) {
    this.page = page;
    this.messages = [];       // every command message in arrival order (framework commands too)
    this.listeners = [];      // {event, handler, eventId}
    this.holdListens = false; // when set, listen requests wait for acceptListen / the test
    this.nextEventId = 100;
    this.flushes = 0;
  }

  receive(text) {
    const m = JSON.parse(text);
    if (m.cmd === MARKER) {
      this.flushes = m.args.n;
      return;
    }
    const call = {
      text, cmd: m.cmd, args: m.args, bytes: m.bytes, ok: m.ok, err: m.err,
      resolve: (value) => this.run(m.ok, value),
      reject: (error) => this.run(m.err, error),
    };
    this.messages.push(call);
    // Answers given on the stand-in's own initiative may find the page closed by then: that is no failure.
    if (m.cmd === 'event:listen' && !this.holdListens) {
      this.acceptListen(call).catch(() => {});
    } else if (m.cmd === 'event:unlisten') {
      this.listeners = this.listeners.filter((l) => !(l.event === m.args.event && l.eventId === m.args.eventId));
      call.resolve(null).catch(() => {});
    }
  }

  acceptListen(call) {
    const eventId = this.nextEventId++;
    this.listeners.push({ event: call.args.event, handler: call.args.handler, eventId });
    return call.resolve(eventId);
  }

  // What native code evaluates to answer a command or deliver an event.
  run(callbackId, value) {
    const literal = value === undefined ? '' : `, ${JSON.stringify(value)}`;
    return this.page.evaluate(`window.__ORLAVO_INTERNALS__.runCallback(${callbackId}${literal});`);
  }

  async emit(event, payload) {
    for (const l of this.listeners.filter((x) => x.event === event)) {
      await this.run(l.handler, { event, id: l.eventId, payload });
    }
  }

  // Application commands only (not the framework's own event commands).
  commands() {
    return this.messages.filter((m) => !m.cmd.startsWith('event:'));
  }

  named(cmd) {
    return this.messages.filter((m) => m.cmd === cmd);
  }

  async waitFor(cmd, count = 1) {
    const deadline = Date.now() + WAIT_MS;
    while (this.named(cmd).length < count) {
      if (Date.now() > deadline) {
        throw new Error(`no ${count}× "${cmd}" within ${WAIT_MS} ms; got ${this.messages.map((m) => m.cmd)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return this.named(cmd)[count - 1];
  }

  // Returns once every message that the page posted before this call has arrived here.
  async flush() {
    const n = this.flushes + 1;
    await this.page.evaluate(`window.__orlavoTestPost(${JSON.stringify(JSON.stringify({ cmd: MARKER, args: { n } }))})`);
    const deadline = Date.now() + WAIT_MS;
    while (this.flushes < n) {
      if (Date.now() > deadline) throw new Error('flush marker did not arrive');
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }
}

// Opens `path` of the server in a new page of `context` with the page-side object (unless ipc is false)
// and the bridge script injected, as the window builders inject them.
export async function openPage(context, server, path = '/', { platform = 'linux', ipc = true, transport = TRANSPORT, viewport } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const native = new NativeStandIn(page);
  await page.exposeBinding('__orlavoTestPost', (_source, text) => native.receive(text));
  await page.addInitScript(
    'window.__pageErrors = [];' +
      "addEventListener('error', (e) => window.__pageErrors.push(String(e.message)));" +
      "addEventListener('unhandledrejection', (e) => window.__pageErrors.push(String(e.reason)));"
  );
  if (ipc) await page.addInitScript(ipcScript(transport));
  await page.addInitScript(bridgeScript(platform));
  await page.goto(server.origin + path);
  return { page, native };
}

// Settles a page expression's promise into a plain record that page.evaluate can return.
export function settle(page, expression) {
  return page.evaluate(`Promise.resolve(${expression}).then(
    (value) => ({ ok: true, value }),
    (e) => ({ ok: false, isError: e instanceof Error, message: e instanceof Error ? e.message : String(e) }))`);
}

// One browser and one loopback server (serving `pages`) for the tests of a file: env.browser, env.server.
// `setup` (optional) runs after both are up; top-level before hooks do not wait for each other.
export function useBrowserAndServer(pages = {}, setup = async () => {}) {
  const env = {};
  before(async () => {
    env.browser = await launchBrowser();
    env.server = await startServer(pages);
    await setup(env);
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}
