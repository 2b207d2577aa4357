// The page's module on its own, in node: an allocation the module's memory
// cannot meet (a song file of 4 GB, or of 1.5 GB with 2 GB taken) is
// refused, and the module goes on working. A build without exceptions
// would otherwise end the module on the first failed allocation. A song
// faster than the sound's rate is refused as such, not as a damaged song.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { examplesDir, siteDir, withTempDir, writeSong } from './harness.mjs';

async function moduleOf(file) { return WebAssembly.compile(await readFile(path.join(siteDir, file))); }

function instantiate(module) {
  const imports = {
    wasi_snapshot_preview1: { proc_exit(code) { throw new Error(`playqrt module exited with ${code}`); } },
    env: { emscripten_notify_memory_growth() {} },
  };
  const exports = new WebAssembly.Instance(module, imports).exports;
  exports._initialize();
  return exports;
}

// Copies a song file into the module and loads it; returns its status.
function load(wasm, bytes, name) {
  const pointer = wasm.page_song_buffer(bytes.length);
  assert.notEqual(pointer, 0);
  new Uint8Array(wasm.memory.buffer, pointer, bytes.length).set(bytes);
  const nameBytes = new TextEncoder().encode(name);
  new Uint8Array(wasm.memory.buffer, wasm.page_text_buffer(), nameBytes.length).set(nameBytes);
  return wasm.page_load(nameBytes.length);
}

for (const file of ['playqrt.wasm', 'playqrt-plain.wasm']) {
  test(`${file}: memory that cannot be had is refused, and the module works on`, async () => {
    const wasm = instantiate(await moduleOf(file));
    assert.equal(wasm.page_init(48000), 1);
    const song = await readFile(path.join(examplesDir, 'greensleeves.qrt'));

    assert.equal(wasm.page_song_buffer(4000000000), 0);
    assert.equal(load(wasm, song, 'greensleeves.qrt'), 0);
    const frames = wasm.page_frame_count();
    assert.ok(frames > 0);

    // Most of the memory taken (the song buffer keeps what it holds until
    // the next request succeeds): the next large request fails, and the
    // loaded song is still there and records.
    const hold = wasm.page_song_buffer(2000000000);
    assert.notEqual(hold, 0);
    assert.equal(wasm.page_song_buffer(1500000000), 0);
    assert.equal(wasm.page_frame_count(), frames);
    assert.equal(wasm.page_wav_open(), 0);
    assert.ok(wasm.page_wav_next() !== 0 && wasm.page_wav_piece_size() > 0);
    wasm.page_wav_close();
  });
}

// The page asks for 48000 Hz; a browser that cannot give it plays at the
// device's rate, and a song of more frames per second than that is refused
// for what it is.
test('a song faster than the sound\'s rate is refused as such, and plays at 48000 Hz', async () => {
  await withTempDir(async (dir) => {
    const song = await readFile(await writeSong(dir, 'fast.qrt', `magic CQV
layout interleaved
packed no
rate 48000
tempo 60
voice 0
  ctl=tri+gate vol=200
  C4:4
`));
    const module = await moduleOf('playqrt.wasm');
    const slow = instantiate(module);
    assert.equal(slow.page_init(44100), 1);
    const status = load(slow, song, 'fast.qrt');
    assert.notEqual(status, 0);
    const text = new Uint8Array(slow.memory.buffer, slow.page_status_text(status));
    assert.equal(new TextDecoder().decode(text.subarray(0, text.indexOf(0))),
      'its frame rate is above the 44100 Hz this browser plays at.');
    assert.equal(slow.page_frame_count(), 0);

    const page = instantiate(module);
    assert.equal(page.page_init(48000), 1);
    assert.equal(load(page, song, 'fast.qrt'), 0);
    assert.equal(page.page_frame_rate(), 48000);
  });
});
