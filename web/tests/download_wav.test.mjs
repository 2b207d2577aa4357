// "Download WAV" gives, for every example song, the bytes of the batch
// recorder's file: `playqrt song.qrt out.wav` of the native program; so it
// does for a song at 48000 frames per second and for a long song, rendered
// a piece at a time without the module's memory growing with the song. A
// file the page cannot make is said in the status line, and the page plays
// on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { readdir, readFile, stat } from 'node:fs/promises';
import { promisify } from 'node:util';
import path from 'node:path';
import { sharedSiteAndBrowser, openPage, examplesDir, nativeProgram, withTempDir, writeSong } from './harness.mjs';

const run = promisify(execFile);

const shared = sharedSiteAndBrowser();

// The browser's downloads into `dir`, through one DevTools session for the
// whole test.
async function downloadsInto(dir) {
  const session = await shared.browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  let settle = null;
  session.on('Browser.downloadProgress', (event) => {
    if (event.state !== 'inProgress') settle?.(event.state);
  });
  return {
    // Clicks Download WAV; the promise ends with the next download's end
    // ('completed' or 'canceled').
    async click(page) {
      const ended = new Promise((resolve) => { settle = resolve; });
      await page.click('#wav');
      return { ended };
    },
    // Clicks Download WAV and waits until the browser has written the file
    // `name`; returns its path. Fails with the status line when the page
    // says that it could not make the file.
    async file(page, name) {
      const { ended } = await this.click(page);
      const refused = page.waitForFunction(() => document.querySelector('#status').classList.contains('error'),
        { timeout: 0 }).then(() => page.$eval('#status', (element) => element.textContent), () => new Promise(() => {}));
      assert.equal(await Promise.race([ended, refused]), 'completed');
      return path.join(dir, name);
    },
    close: () => session.detach(),
  };
}

async function download(page, dir, name) {
  const downloads = await downloadsInto(dir);
  try {
    return await readFile(await downloads.file(page, name));
  } finally {
    await downloads.close();
  }
}

async function sha256(file) {
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest('hex');
}

const statusOf = (page) => page.$eval('#status', (element) => ({
  text: element.textContent, error: element.classList.contains('error'),
}));

// A song of one voice, `minutes` long, at 50 frames per second.
const longSong = (minutes) => `magic CQV
layout planar
packed yes
rate 50
tempo 60
voice 0
  ctl=pulse+gate vol=200 pw=40 env=2,10,200,3
  [ C4:4 E4 G4 C5 ]x${minutes * 15}
`;

// Chromium has wasm SIMD, so the page takes that module; `?simd=0` gives
// the plain one of browsers without it, whose mixer runs one lane at a time.
for (const { query, moduleFile } of [
  { query: '', moduleFile: 'playqrt.wasm' },
  { query: 'simd=0&', moduleFile: 'playqrt-plain.wasm' },
]) {
  test(`Download WAV equals the batch recorder's file for every example (${moduleFile})`, async () => {
    const files = (await readdir(examplesDir)).filter((name) => name.endsWith('.qrt')).sort();
    assert.ok(files.length >= 4);
    for (const name of files) {
      await withTempDir(async (dir) => {
        const wavName = name.replace(/\.qrt$/, '.wav');
        const expectedPath = path.join(dir, `native-${wavName}`);
        await run(nativeProgram, [path.join(examplesDir, name), expectedPath]);
        const expected = await readFile(expectedPath);

        const page = await openPage(shared.browser, `${shared.site.url}?${query}song=songs/${name}`);
        await page.waitForFunction(() => !document.querySelector('#wav').disabled);
        assert.equal(await page.evaluate(() => window.playqrtTest.moduleFile), moduleFile);
        const downloaded = await download(page, dir, wavName);
        assert.equal(downloaded.length, expected.length, name);
        assert.ok(downloaded.equals(expected), `${name}: the bytes differ`);
        assert.equal((await stat(path.join(dir, wavName))).size, expected.length);
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  });
}

test('Download WAV of a song at 48000 frames per second equals the batch recorder\'s file', async () => {
  await withTempDir(async (dir) => {
    const song = await writeSong(dir, 'fast.qrt', `magic TQV
layout planar
packed no
rate 48000
tempo 120
voice 0
  ctl=whole vol=200
  C4:4 G4
voice 1
  ctl=pulse vol=150 pw=80
  E4:4 C5
`);
    const expectedPath = path.join(dir, 'native.wav');
    await run(nativeProgram, [song, expectedPath]);
    const page = await openPage(shared.browser, shared.site.url);
    await (await page.$('#file')).uploadFile(song);
    await page.waitForFunction(() => !document.querySelector('#wav').disabled);
    const downloaded = await download(page, dir, 'fast.wav');
    assert.ok(downloaded.equals(await readFile(expectedPath)), 'the bytes differ');
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

// 30 minutes: a WAV of 346 MB, made in pieces; the module's memory stays
// where a short song leaves it.
test('Download WAV of a 30-minute song equals the batch recorder\'s file, in pieces', async () => {
  await withTempDir(async (dir) => {
    const song = await writeSong(dir, 'long.qrt', longSong(30));
    const expectedPath = path.join(dir, 'native.wav');
    await run(nativeProgram, [song, expectedPath]);
    const page = await openPage(shared.browser, shared.site.url);
    await (await page.$('#file')).uploadFile(song);
    await page.waitForFunction(() => !document.querySelector('#wav').disabled);
    const before = await page.evaluate(() => window.playqrtTest.memoryBytes());
    const downloads = await downloadsInto(dir);
    const file = await downloads.file(page, 'long.wav');
    await downloads.close();
    assert.equal((await stat(file)).size, (await stat(expectedPath)).size);
    assert.equal(await sha256(file), await sha256(expectedPath));
    const after = await page.evaluate(() => window.playqrtTest.memoryBytes());
    console.log(`# module memory ${before} bytes before, ${after} after`);
    assert.ok(after <= before + 16 * 1024 * 1024, `${before} -> ${after}`);
    assert.deepEqual(await statusOf(page), { text: 'long.qrt: long.wav made, 345.6 MB.', error: false });
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

// What the page does when the file cannot be made, wherever it fails: the
// status line says so, the module lives on, the page plays and downloads
// again.
async function assertPageStillWorks(page, dir, downloads) {
  assert.equal(await page.$eval('#wav', (button) => button.disabled), false);
  await page.click('#play');
  await page.waitForFunction(() => !/^00:00\//.test(document.querySelector('#clock').textContent), { timeout: 20000 });
  await page.click('#stop');
  const downloaded = await readFile(await downloads.file(page, 'greensleeves.wav'));
  const expectedPath = path.join(dir, 'native.wav');
  await run(nativeProgram, [path.join(examplesDir, 'greensleeves.qrt'), expectedPath]);
  assert.ok(downloaded.equals(await readFile(expectedPath)), 'the bytes differ');
}

test('a file that cannot be made is said in the status line, and the page plays on', async () => {
  await withTempDir(async (dir) => {
    // The browser refuses the second piece, as it does when it runs out of
    // room for the parts of the file; then it has room again.
    const page = await openPage(shared.browser, `${shared.site.url}?song=songs/greensleeves.qrt`);
    await page.evaluate(() => {
      const BrowserBlob = window.Blob;
      let pieces = 0;
      window.Blob = class extends BrowserBlob {
        constructor(parts, options) {
          if (++pieces === 2) {
            window.Blob = BrowserBlob;
            throw new RangeError('Array buffer allocation failed');
          }
          super(parts, options);
        }
      };
    });
    const downloads = await downloadsInto(dir);
    await downloads.click(page);
    await page.waitForFunction(() => document.querySelector('#status').classList.contains('error'));
    assert.deepEqual(await statusOf(page), {
      text: 'greensleeves.qrt: greensleeves.wav could not be made: Array buffer allocation failed', error: true,
    });
    await assertPageStillWorks(page, dir, downloads);
    await downloads.close();
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

// 62 minutes: a WAV of 714 MB. The module makes it in pieces as any other;
// whether the browser can keep so large a file depends on the browser and
// on what else it holds (headless Chromium 156 here kept it in some runs and
// refused it in others). Either the file arrives whole, or the status line
// says that it could not be made; the page plays on in both cases.
test('Download WAV of a 62-minute song: the file, or a clear status line', async () => {
  await withTempDir(async (dir) => {
    const song = await writeSong(dir, 'long.qrt', longSong(62));
    const page = await openPage(shared.browser, shared.site.url);
    await (await page.$('#file')).uploadFile(song);
    await page.waitForFunction(() => !document.querySelector('#wav').disabled);
    const downloads = await downloadsInto(dir);
    const { ended } = await downloads.click(page);
    await page.waitForFunction(() => !document.querySelector('#wav').disabled, { timeout: 120000 });
    const status = await statusOf(page);
    console.log(`# ${status.text}`);
    if (status.error) {
      assert.equal(status.text, 'long.qrt: long.wav could not be made: the browser cannot keep a file of 714.2 MB.');
    } else {
      assert.equal(status.text, 'long.qrt: long.wav made, 714.2 MB.');
      assert.equal(await ended, 'completed');
      const expectedPath = path.join(dir, 'native.wav');
      await run(nativeProgram, [song, expectedPath]);
      assert.equal(await sha256(path.join(dir, 'long.wav')), await sha256(expectedPath));
    }
    await downloads.close();
    // The module lives on: another song opens and plays. (A browser that
    // refused the file may refuse the next one too until it has let go of
    // the refused parts, and says so: the other test downloads again.)
    await (await page.$('#file')).uploadFile(path.join(examplesDir, 'greensleeves.qrt'));
    await page.waitForFunction(() => !/^00:00\//.test(document.querySelector('#clock').textContent), { timeout: 20000 });
    assert.equal(await page.$eval('#wav', (button) => button.disabled), false);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
