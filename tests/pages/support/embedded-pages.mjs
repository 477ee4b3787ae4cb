// The embedded pages served from a loopback HTTP server exactly as the asset table lists them (from the places
// the build takes them from), opened in real Chromium.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const appList = JSON.parse(readFileSync(join(root, 'src/config/app.json'), 'utf8'));
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.woff2': 'font/woff2', '.ttf': 'font/ttf',
};

function sourceOf(path) {
  const entry = appList.assets.find((asset) => asset.path === path);
  if (!entry) return null;
  return entry.npm ? join(root, 'node_modules', entry.npm) : join(root, appList.frontendDist, path);
}

// Starts the server and the browser; `close` ends both.
export async function startEmbeddedPages() {
  const server = createServer((request, response) => {
    if (request.url === '/favicon.ico') {
      response.writeHead(204).end(); // the browser's own request, not the page's
      return;
    }
    const file = sourceOf(new URL(request.url, 'http://x').pathname);
    let body = null;
    try {
      body = file && readFileSync(file);
    } catch {
      body = null;
    }
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await launchBrowser();
  return {
    origin,
    browser,
    close: async () => {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Opens the page and collects its problems: console errors (CSP violations among them), failed loads and error
// responses.
export async function openPage(pages, path, { viewport = { width: 408, height: 554 } } = {}) {
  const page = await pages.browser.context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()}: ${response.url()}`);
  });
  await page.setViewportSize(viewport);
  return { page, problems, goto: () => page.goto(`${pages.origin}${path}`, { waitUntil: 'load' }) };
}

// The native side's script text for a state: JSON with the characters that could end a script escaped.
export function scriptJson(value) {
  return JSON.stringify(value).replace(/[<>&'\u2028\u2029]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}
