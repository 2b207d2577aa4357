// The site's figures, reported (never asserted): the sizes the browser
// downloads, gzipped, and the engine's render speed in headless Chromium on
// the demanding 8-voice song of synth/benchmarks/benchmark_song.h (10
// minutes, written by `synth_benchmark --write-song`).
//
//   node web/bench/web_figures.mjs [BENCHMARK_SONG]
//
// Without an argument the song is written with build/synth/synth_benchmark.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import { serveSite, launchBrowser, openPage, siteDir, nativeBuildDir, withTempDir } from '../tests/harness.mjs';

const RUNS = 5;
const SECONDS = 600;

async function sizes() {
  let total = 0;
  // A browser downloads one of the two modules: the SIMD one counts.
  for (const name of ['playqrt.wasm', 'playqrt-plain.wasm', 'playqrt.js', 'playqrt-worklet.js', 'index.html']) {
    const bytes = await readFile(path.join(siteDir, name));
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    if (name !== 'index.html' && name !== 'playqrt-plain.wasm') total += gzipped;
    console.log(`${name.padEnd(20)} ${String(bytes.length).padStart(8)} bytes, gzipped ${String(gzipped).padStart(7)}`);
  }
  console.log(`wasm + scripts gzipped: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);
}

// The render speed of the module the page took at `url`, at both rates.
async function speedOf(browser, url) {
  const page = await openPage(browser, url);
  console.log(await page.evaluate(() => window.playqrtTest.moduleFile));
  for (const rate of [44100, 48000]) {
    const times = [];
    for (let run = 0; run < RUNS; ++run) {
      const { frames, ms } = await page.evaluate(async (r, s) => {
        const bytes = await (await fetch('benchmark.qrt')).arrayBuffer();
        return window.playqrtTest.renderSpeed(bytes, r, s);
      }, rate, SECONDS);
      if (frames !== rate * SECONDS) throw new Error(`rendered ${frames} frames`);
      times.push(ms);
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(RUNS / 2)];
    console.log(`  ${SECONDS} s at ${rate} Hz: median ${(median / 1000).toFixed(3)} s over ${RUNS} runs `
      + `(${(times[0] / 1000).toFixed(3)} to ${(times[RUNS - 1] / 1000).toFixed(3)}), `
      + `${Math.round(SECONDS * 1000 / median)} x real time`);
  }
  await page.close();
}

// Both modules: the SIMD one, and the plain one of `?simd=0`.
async function speed(song) {
  const site = await serveSite(undefined, { '/benchmark.qrt': song });
  const browser = await launchBrowser();
  try {
    await speedOf(browser, site.url);
    await speedOf(browser, `${site.url}?simd=0`);
  } finally {
    await browser.close();
    await site.close();
  }
}

await sizes();
if (process.argv[2]) {
  await speed(await readFile(process.argv[2]));
} else {
  await withTempDir(async (dir) => {
    const file = path.join(dir, 'benchmark.qrt');
    execFileSync(path.join(nativeBuildDir, 'synth', 'synth_benchmark'), ['--write-song', file]);
    await speed(await readFile(file));
  });
}
