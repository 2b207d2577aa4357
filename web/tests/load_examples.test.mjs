// Every example song listed on the page plays from its link without a
// console error; songs also open from the file picker and by drag and drop,
// a song at 48000 frames per second among them; the page refuses what is not
// a song, or not from this site, in its status line, and shows its help
// screen again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { writeFile } from 'node:fs/promises';
import { sharedSiteAndBrowser, openPage, examplesDir, withTempDir, writeSong } from './harness.mjs';

const shared = sharedSiteAndBrowser();

// Waits until the player has drawn a few passes of the song: its clock has
// moved on from the start.
async function waitForPlay(page) {
  await page.waitForFunction(() => document.querySelector('#play').textContent === 'Pause', { timeout: 20000 });
  await page.waitForFunction(() => !/^00:00\//.test(document.querySelector('#clock').textContent), { timeout: 20000 });
}

test('every example in the list plays from its link without a console error', async () => {
  const files = (await readdir(examplesDir)).filter((name) => name.endsWith('.qrt')).sort();
  assert.ok(files.length >= 4);
  const page = await openPage(shared.browser, shared.site.url);
  const listed = await page.$$eval('#songs a[data-song]', (links) => links.map((link) => link.textContent));
  assert.deepEqual(listed, files);
  await page.close();

  for (const name of files) {
    const songPage = await openPage(shared.browser, shared.site.url);
    await songPage.click(`a[data-song="songs/${name}"]`);
    await waitForPlay(songPage);
    const status = await songPage.$eval('#status', (element) => element.textContent);
    assert.match(status, new RegExp(`^${name.replace('.', '\\.')}: \\d+ frames at \\d+ per second\\.$`));
    assert.equal(new URL(songPage.url()).searchParams.get('song'), `songs/${name}`);
    assert.deepEqual(songPage.problems, [], name);
    await songPage.close();
  }
});

test('a song opens from the file picker and by dropping it on the page', async () => {
  const song = path.join(examplesDir, 'greensleeves.qrt');
  const page = await openPage(shared.browser, shared.site.url);
  const input = await page.$('#file');
  await input.uploadFile(song);
  await waitForPlay(page);
  assert.match(await page.$eval('#status', (element) => element.textContent), /^greensleeves\.qrt: /);

  await page.click('#play');  // pause
  const bytes = [...await readFile(path.join(examplesDir, 'canon_in_d.qrt'))];
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], 'dropped song.qrt'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await waitForPlay(page);
  assert.match(await page.$eval('#status', (element) => element.textContent), /^dropped song\.qrt: /);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The fastest frame rate a song can have is the rate the sound is made at,
// 48000 frames per second: one frame every sample. The page plays it at
// that rate, whatever the audio device's own.
test('a song at 48000 frames per second opens and plays', async () => {
  await withTempDir(async (dir) => {
    const song = await writeSong(dir, 'fast.qrt', `magic CQV
layout interleaved
packed yes
rate 48000
tempo 60
voice 0
  ctl=tri+gate vol=200
  C4:4 E4 G4 C5
`);
    const page = await openPage(shared.browser, shared.site.url);
    await (await page.$('#file')).uploadFile(song);
    await waitForPlay(page);
    assert.equal(await page.$eval('#status', (element) => element.textContent),
      'fast.qrt: 192000 frames at 48000 per second.');
    // The song line of the player's screen: the song's rate and the sound's.
    const { rows } = await page.evaluate(() => window.playqrtTest.screen());
    assert.match(rows[1], /^Playing fast\.qrt at 48000hz on Kalvio1 \(48khz\) +00:0\d\/00:04$/);
    assert.equal(await page.evaluate(() => window.playqrtTest.sampleRate()), 48000);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

test('what is not a song, or not from this site, is refused in the status line', async () => {
  await withTempDir(async (dir) => {
    const notASong = path.join(dir, 'notes.qrt');
    await writeFile(notASong, 'not a song file at all');
    // Refused after a song played: nothing is left to play.
    const page = await openPage(shared.browser, shared.site.url);
    await (await page.$('#file')).uploadFile(path.join(examplesDir, 'greensleeves.qrt'));
    await waitForPlay(page);
    await (await page.$('#file')).uploadFile(notASong);
    await page.waitForFunction(() => document.querySelector('#status').classList.contains('error'));
    assert.equal(await page.$eval('#status', (element) => element.textContent), 'notes.qrt: ?No SID-DUMP file  ERROR');
    assert.equal(await page.$eval('#play', (element) => element.disabled), true);
    assert.equal(await page.$eval('#wav', (element) => element.disabled), true);
    assert.equal(await page.$eval('#stop', (element) => element.disabled), true);
    // Nothing is open: the help screen again.
    assert.equal((await page.evaluate(() => window.playqrtTest.screen())).rows[1].trimEnd(), 'No song is open.');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  const cases = [
    { song: 'http://example.invalid/song.qrt', status: 'http://example.invalid/song.qrt: only songs from this site are opened.' },
    { song: '//example.invalid/song.qrt', status: '//example.invalid/song.qrt: only songs from this site are opened.' },
    { song: 'songs/missing.qrt', status: 'missing.qrt: 404 Not Found', expected: /missing\.qrt|Failed to load resource/ },
  ];
  for (const { song, status, expected } of cases) {
    const page = await openPage(shared.browser, `${shared.site.url}?song=${encodeURIComponent(song)}`);
    assert.equal(await page.$eval('#status', (element) => element.textContent), status, song);
    assert.equal(await page.$eval('#status', (element) => element.classList.contains('error')), true);
    // Only the missing song's own request fails; nothing is asked of another site.
    assert.equal(page.problems.length > 0, expected !== undefined, page.problems.join('\n'));
    for (const problem of page.problems) assert.match(problem, expected);
    await page.close();
  }
});
