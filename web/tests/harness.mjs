// What the browser tests share: the site served on 127.0.0.1 by a small
// static server, headless Chromium through puppeteer-core, and the page's
// console watched for errors.
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { before, after } from 'node:test';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '..', '..');
export const siteDir = path.resolve(process.env.PLAYQRT_SITE ?? path.join(sourceDir, 'build-web', 'site'));
export const nativeBuildDir = path.resolve(process.env.PLAYQRT_BUILD ?? path.join(sourceDir, 'build'));
export const examplesDir = path.join(sourceDir, 'examples', 'songs');
// The native programs the page is compared with (the release build's).
export const nativeProgram = process.env.PLAYQRT_PROGRAM ?? path.join(nativeBuildDir, 'playqrt');
export const playerReference = process.env.PLAYQRT_PLAYER_REFERENCE
  ?? path.join(nativeBuildDir, 'web', 'web_player_reference');
export const librarySamples = process.env.PLAYQRT_LIBRARY_SAMPLES
  ?? path.join(nativeBuildDir, 'web', 'web_library_samples');
// The song writer, for songs the examples do not cover.
export const songWriter = process.env.PLAYQRT_QRTWRITE ?? path.join(nativeBuildDir, 'qrtwrite');

// Writes the song described by `text` (the song writer's description) as
// `dir`/`name` and returns its path.
export async function writeSong(dir, name, text) {
  const description = path.join(dir, `${name}.txt`);
  await writeFile(description, text);
  const song = path.join(dir, name);
  await promisify(execFile)(songWriter, [description, song]);
  return song;
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.qrt': 'application/octet-stream',
};

// Serves `root` (and any extra files by path) on 127.0.0.1 at a free port.
// Only files inside the root are served.
export async function serveSite(root = siteDir, extra = {}) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let name = decodeURIComponent(url.pathname);
    if (name.endsWith('/')) name += 'index.html';
    try {
      let body;
      if (extra[name]) {
        body = extra[name];
      } else {
        const file = path.resolve(root, `.${name}`);
        if (!file.startsWith(root + path.sep)) throw new Error('outside the site');
        body = await readFile(file);
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(name)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-gpu'],
  });
}

// Opens `url` in a new page of `width` x `height` CSS pixels at device
// pixel ratio 1, keeping every console error, page error and failed request
// in page.problems.
export async function openPage(browser, url, { width = 1400, height = 1000 } = {}) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => page.problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) page.problems.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return page;
}

export async function withTempDir(run) {
  const dir = await mkdtemp(path.join(tmpdir(), 'playqrt-web-'));
  try {
    return await run(dir);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// The site and the browser that one test file's tests share: started before
// its first test, closed after its last. Their fields are set once the
// tests run.
export function sharedSiteAndBrowser() {
  const shared = { site: undefined, browser: undefined };
  before(async () => {
    shared.site = await serveSite();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.site?.close();
  });
  return shared;
}
