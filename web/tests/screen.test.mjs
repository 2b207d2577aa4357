// The canvas against the native player's screen, pixel for pixel: the song
// held at a frame (the page's test hook, and the native reference running
// RunPlayer with the same hold), the same keys pressed on the page as real
// key events and given to the native key table as SDL 1.2 symbols, the
// picture of the same pass compared at the canvas's whole scale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { promisify } from 'node:util';
import path from 'node:path';
import { sharedSiteAndBrowser, openPage, examplesDir, playerReference, withTempDir } from './harness.mjs';

const run = promisify(execFile);

// Keys as puppeteer presses them, and the SDL 1.2 key presses (symbol,
// modifiers) the native program gets from the same keys: a modifier key is
// a key press of its own.
const KEYS = {
  Tab: [[9, 0]],
  ArrowDown: [[274, 0]],
  Space: [[32, 0]],
  Digit3: [[51, 0]],
  'Shift+Digit5': [[304, 1], [53, 1]],
  KeyE: [[101, 0]],
  Backspace: [[8, 0]],
  'Control+Digit1': [[306, 0x40], [49, 0x40]],
  KeyT: [[116, 0]],
  KeyI: [[105, 0]],
  ArrowRight: [[275, 0]],
  KeyQ: [[113, 0]],
  Enter: [[13, 0]],
  ArrowLeft: [[276, 0]],
  KeyW: [[119, 0]],
  Digit8: [[56, 0]],
};

const CASES = [
  { song: 'ode_to_joy.qrt', frame: 500, passes: 7, keys: [] },
  { song: 'greensleeves.qrt', frame: 300, passes: 12,
    keys: ['Tab', 'ArrowDown', 'Space', 'Digit3', 'Shift+Digit5', 'KeyE', 'Backspace'] },
  { song: 'canon_in_d.qrt', frame: 1200, passes: 9, keys: ['Control+Digit1', 'KeyT', 'KeyI', 'ArrowRight', 'KeyQ'] },
  { song: 'drunken_sailor.qrt', frame: 800, passes: 8, keys: ['Enter', 'ArrowLeft', 'KeyW', 'Tab', 'Digit8'],
    viewport: { width: 700, height: 600 } },
];

const shared = sharedSiteAndBrowser();

async function press(page, key) {
  const parts = key.split('+');
  const main = parts.pop();
  for (const modifier of parts) await page.keyboard.down(modifier);
  await page.keyboard.press(main);
  for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
}

function readPpm(bytes) {
  const header = bytes.subarray(0, 15).toString('latin1');
  assert.equal(header, 'P6\n640 400\n255\n');
  return bytes.subarray(15);
}

for (const { song, frame, passes, keys, viewport } of CASES) {
  test(`${song} held at frame ${frame}, keys ${keys.join(' ') || 'none'}: the canvas is the native screen`, async () => {
    const sdlKeys = keys.flatMap((key) => KEYS[key]);
    await withTempDir(async (dir) => {
      const ppm = path.join(dir, 'native.ppm');
      await run(playerReference, [path.join(examplesDir, song), String(await rateOf()), String(frame), String(passes),
        ppm, ...sdlKeys.map(([symbol, modifiers]) => `${symbol}:${modifiers}`)]);
      const native = readPpm(await readFile(ppm));

      const page = await openPage(shared.browser, `${shared.site.url}?song=songs/${song}`, viewport);
      await page.evaluate((held) => window.playqrtTest.hold(held), frame);
      for (const key of keys) await press(page, key);
      await page.evaluate((count) => window.playqrtTest.passes(count), passes);
      const shown = await page.evaluate(() => {
        const canvas = document.querySelector('#screen');
        const style = getComputedStyle(canvas);
        return {
          width: canvas.width,
          height: canvas.height,
          cssWidth: parseFloat(style.width),
          cssHeight: parseFloat(style.height),
          pixels: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data),
        };
      });
      const scale = shown.width / 640;
      assert.ok(Number.isInteger(scale) && scale >= 1, `scale ${scale}`);
      assert.equal(shown.height, 400 * scale);
      // One canvas pixel to one device pixel (ratio 1): nothing scales it again.
      assert.equal(shown.cssWidth, shown.width);
      assert.equal(shown.cssHeight, shown.height);
      if (viewport) assert.equal(scale, 1);
      else assert.equal(scale, 2);

      let differences = 0;
      let first = null;
      for (let y = 0; y < shown.height; ++y) {
        for (let x = 0; x < shown.width; ++x) {
          const at = 4 * (y * shown.width + x);
          const from = 3 * (Math.floor(y / scale) * 640 + Math.floor(x / scale));
          if (shown.pixels[at] !== native[from] || shown.pixels[at + 1] !== native[from + 1]
              || shown.pixels[at + 2] !== native[from + 2] || shown.pixels[at + 3] !== 255) {
            ++differences;
            first ??= { x, y };
          }
        }
      }
      assert.equal(differences, 0, `first different pixel at ${JSON.stringify(first)}`);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  });
}

// The rate the page's engine runs at: the audio context's.
let rate = 0;
async function rateOf() {
  if (rate === 0) {
    const page = await openPage(shared.browser, shared.site.url);
    rate = await page.evaluate(() => window.playqrtTest.sampleRate());
    await page.close();
  }
  return rate;
}

// Before any song plays the canvas shows the help screen: the player's
// banner, how to open a song and the player's keys, drawn on the same text
// screen. Every cell that holds a glyph or a coloured background is lit on
// the canvas, every blank black cell is black.
test('on first load the canvas shows the help screen with the keys', async () => {
  const page = await openPage(shared.browser, shared.site.url);
  const { rows, attributes } = await page.evaluate(() => window.playqrtTest.screen());
  assert.equal(rows[1].trimEnd(), 'No song is open.');
  assert.match(rows[4], /Drop a song on the page, open one with the file picker, or choose an example\./);
  for (const [key, action] of [['Escape', 'stop the song'], ['Right, Left', 'one second forward or back'],
    ['Tab', 'voice columns or oscilloscope'], ['i, o, p', 'mute or unmute voice 1, 2, 3'],
    ['q, w', 'clear half 0, half 1'], ['Alt+Return', 'full screen']]) {
    assert.ok(rows.some((row) => row.slice(4, 18).trimEnd() === key && row.slice(18).startsWith(action)), key);
  }

  const shown = await page.evaluate(() => {
    const canvas = document.querySelector('#screen');
    return {
      width: canvas.width,
      pixels: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data),
    };
  });
  const scale = shown.width / 640;
  let lit = 0;
  for (let row = 0; row < 50; ++row) {
    for (let col = 0; col < 80; ++col) {
      const character = rows[row].charCodeAt(col);
      const background = attributes[row][col] >> 4;
      const blank = (character === 32 || character === 0) && background === 0;
      let litPixels = 0;
      for (let y = 8 * row * scale; y < 8 * (row + 1) * scale; ++y) {
        for (let x = 8 * col * scale; x < 8 * (col + 1) * scale; ++x) {
          const at = 4 * (y * shown.width + x);
          if (shown.pixels[at] || shown.pixels[at + 1] || shown.pixels[at + 2]) ++litPixels;
        }
      }
      assert.equal(litPixels > 0, !blank, `cell ${col},${row} (${character}, attribute ${attributes[row][col]})`);
      if (!blank) ++lit;
    }
  }
  assert.ok(lit > 500, `${lit} cells lit`);
  assert.deepEqual(page.problems, []);
  await page.close();
});
