// Real-time playback in headless Chromium: 10 s of a song started with the
// play button, with the worklet counting underruns. None may happen, and the
// samples that reached the worklet's output are the library's at the
// context's rate. Escape then stops the sound as it stops the native player.
// Pause keeps the song's place and its sound, Stop goes back to the first
// frame, and the slider and the clock agree throughout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { promisify } from 'node:util';
import path from 'node:path';
import { sharedSiteAndBrowser, openPage, examplesDir, librarySamples, withTempDir } from './harness.mjs';

const run = promisify(execFile);
const SECONDS = 10;

const shared = sharedSiteAndBrowser();

const report = (page) => page.evaluate(async () => {
  const { underruns, framesPlayed, samples } = await window.playqrtTest.report();
  return { underruns, framesPlayed, samples: samples ? Array.from(new Uint8Array(samples.buffer)) : null };
});

test('10 s of real-time play: no underrun, and the library\'s samples reach the worklet', async () => {
  const name = 'ode_to_joy.qrt';  // 68 s, all eight voices
  const page = await openPage(shared.browser, `${shared.site.url}?song=songs/${name}`);
  const rate = await page.evaluate(() => window.playqrtTest.sampleRate());
  const frames = SECONDS * rate;
  await page.evaluate((count) => window.playqrtTest.capture(count), frames);
  await page.click('#play');
  const started = Date.now();
  await page.waitForFunction(
    (count) => window.playqrtTest.report().then((r) => r.framesPlayed >= count),
    { timeout: 60000, polling: 500 }, frames);
  const played = await report(page);
  console.log(`# ${played.framesPlayed} frames at ${rate} Hz in ${(Date.now() - started) / 1000} s, `
              + `${played.underruns} underruns`);
  assert.equal(played.underruns, 0);
  assert.equal(played.samples.length, 4 * frames);

  await withTempDir(async (dir) => {
    const raw = path.join(dir, 'library.raw');
    await run(librarySamples, [path.join(examplesDir, name), String(rate), String(frames), raw]);
    const expected = await readFile(raw);
    assert.equal(expected.length, 4 * frames);
    const reached = Buffer.from(played.samples);
    const firstDifference = reached.findIndex((byte, k) => byte !== expected[k]);
    assert.equal(firstDifference, -1, `first difference at sample frame ${Math.floor(firstDifference / 4)}`);
  });

  // The screen followed: the clock shows about ten seconds.
  const clock = await page.$eval('#clock', (element) => element.textContent);
  assert.match(clock, /^00:(09|1\d)\/01:08$/);

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.querySelector('#play').textContent === 'Play');
  // The slider and the clock agree: the next Play starts from the first frame.
  assert.equal(await page.$eval('#time', (slider) => slider.value), '0');
  assert.equal(await page.$eval('#clock', (element) => element.textContent), '00:00/01:08');
  const stopped = (await report(page)).framesPlayed;
  await new Promise((resolve) => { setTimeout(resolve, 500); });
  assert.equal((await report(page)).framesPlayed, stopped);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('seek keys and the time slider move the playing song; the song plays on from there', async () => {
  const page = await openPage(shared.browser, `${shared.site.url}?song=songs/greensleeves.qrt`);
  await page.click('#play');
  await page.waitForFunction(() => /^00:01\//.test(document.querySelector('#clock').textContent), { timeout: 20000 });
  // Each Right is one second of song further; the worklet's position, which
  // the clock shows, has to follow.
  for (let k = 0; k < 5; ++k) await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => {
    const [minutes, rest] = document.querySelector('#clock').textContent.split('/')[0].split(':');
    return 60 * Number(minutes) + Number(rest) >= 6;
  }, { timeout: 5000 });

  const rate = Number((await page.$eval('#status', (element) => element.textContent)).match(/at (\d+) per second/)[1]);
  const frame = await page.$eval('#time', (slider, r) => Number(slider.max) - 5 * r, rate);
  await page.$eval('#time', (slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event('change'));
  }, frame);
  await page.waitForFunction((least) => {
    const [minutes, rest] = document.querySelector('#clock').textContent.split('/')[0].split(':');
    return 60 * Number(minutes) + Number(rest) >= least;
  }, { timeout: 5000 }, Math.floor(frame / rate));
  // The song ends by itself five seconds later: the page stops and the
  // slider goes back to the start.
  await page.waitForFunction(() => document.querySelector('#play').textContent === 'Play', { timeout: 20000 });
  assert.equal(await page.$eval('#time', (slider) => slider.value), '0');
  assert.deepEqual(page.problems, []);
  await page.close();
});

const seconds = (clock) => {
  const [minutes, rest] = clock.split('/')[0].split(':');
  return 60 * Number(minutes) + Number(rest);
};
const clockOf = (page) => page.$eval('#clock', (element) => element.textContent);
const sliderOf = (page) => page.$eval('#time', (slider) => Number(slider.value));
const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

test('Pause holds the song where it is and Play goes on from there; Stop goes back to the first frame', async () => {
  const name = 'ode_to_joy.qrt';  // 50 frames per second
  const page = await openPage(shared.browser, `${shared.site.url}?song=songs/${name}`);
  const rate = await page.evaluate(() => window.playqrtTest.sampleRate());
  const frames = 4 * rate;
  await page.evaluate((count) => window.playqrtTest.capture(count), frames);
  await page.click('#play');
  await page.waitForFunction(() => /^00:02\//.test(document.querySelector('#clock').textContent), { timeout: 20000 });

  await page.click('#play');
  assert.equal(await page.$eval('#play', (button) => button.textContent), 'Play');
  await pause(300);
  const paused = await report(page);
  const clock = await clockOf(page);
  const slider = await sliderOf(page);
  await pause(700);
  // Nothing more reached the output, and the clock and the slider stay put
  // and show the same second of the song.
  assert.equal((await report(page)).framesPlayed, paused.framesPlayed);
  assert.equal(await clockOf(page), clock);
  assert.equal(await sliderOf(page), slider);
  assert.equal(Math.floor(slider / 50), seconds(clock));
  assert.ok(seconds(clock) >= 2 && seconds(clock) < 4, clock);

  // Play goes on: the sound that reaches the output is the song's without a
  // gap or a repeat, as if it had never paused.
  await page.click('#play');
  assert.equal(await page.$eval('#play', (button) => button.textContent), 'Pause');
  await page.waitForFunction(
    (count) => window.playqrtTest.report().then((r) => r.framesPlayed >= count),
    { timeout: 30000, polling: 200 }, frames);
  const played = await report(page);
  assert.equal(played.underruns, 0);
  await withTempDir(async (dir) => {
    const raw = path.join(dir, 'library.raw');
    await run(librarySamples, [path.join(examplesDir, name), String(rate), String(frames), raw]);
    const expected = await readFile(raw);
    const reached = Buffer.from(played.samples);
    const firstDifference = reached.findIndex((byte, k) => byte !== expected[k]);
    assert.equal(firstDifference, -1, `first difference at sample frame ${Math.floor(firstDifference / 4)}`);
  });
  assert.ok(seconds(await clockOf(page)) >= seconds(clock));

  // Pause, the slider moved to 30 s, Play: the song goes on from there.
  await page.click('#play');
  await pause(200);
  await page.$eval('#time', (element) => {
    element.value = String(30 * 50);
    element.dispatchEvent(new Event('input'));
    element.dispatchEvent(new Event('change'));
  });
  assert.equal(await clockOf(page), '00:30/01:08');
  await page.click('#play');
  await page.waitForFunction(() => /^00:3[12]\//.test(document.querySelector('#clock').textContent), { timeout: 10000 });

  // Stop: the sound ends, and the slider and the clock are at the first frame.
  await page.click('#stop');
  assert.equal(await page.$eval('#play', (button) => button.textContent), 'Play');
  assert.equal(await sliderOf(page), 0);
  assert.equal(await clockOf(page), '00:00/01:08');
  const stopped = (await report(page)).framesPlayed;
  await pause(500);
  assert.equal((await report(page)).framesPlayed, stopped);
  // Play after Stop starts from the first frame.
  await page.click('#play');
  await page.waitForFunction(() => /^00:01\//.test(document.querySelector('#clock').textContent), { timeout: 10000 });
  assert.ok(await sliderOf(page) < 3 * 50);
  assert.deepEqual(page.problems, []);
  await page.close();
});
