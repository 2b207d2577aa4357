// "Download WAV" gives, for every example song, the bytes of the batch
// recorder's file: `playqrt song.qrt out.wav` of the native program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdir, readFile, stat } from 'node:fs/promises';
import { promisify } from 'node:util';
import path from 'node:path';
import { sharedSiteAndBrowser, openPage, examplesDir, nativeProgram, withTempDir } from './harness.mjs';

const run = promisify(execFile);

const shared = sharedSiteAndBrowser();

// Clicks the button and waits until the browser has written the download.
async function download(page, dir, name) {
  const session = await shared.browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  const done = new Promise((resolve, reject) => {
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') resolve();
      if (event.state === 'canceled') reject(new Error('download canceled'));
    });
  });
  await page.click('#wav');
  await done;
  await session.detach();
  return readFile(path.join(dir, name));
}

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
