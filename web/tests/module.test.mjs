// The page's module on its own, in node: an allocation the module's memory
// cannot meet (a song file of 4 GB, a packed song announcing nearly 4 GB
// unpacked) is refused with a status, and the module goes on working. A
// build without exceptions would otherwise end the module on the first
// failed allocation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { examplesDir, siteDir } from './harness.mjs';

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

// A packed song of one voice whose header announces `unpackedSize` bytes of
// frames, followed by a few bytes that are no packed stream.
function packedSongAnnouncing(unpackedSize) {
  const bytes = new Uint8Array(32);
  bytes.set([0x54, 0x51, 0x56, 0x41]);  // TQV, one voice, packed
  const view = new DataView(bytes.buffer);
  view.setUint16(4, 50, true);
  view.setUint32(12, unpackedSize, true);
  return bytes;
}

for (const file of ['playqrt.wasm', 'playqrt-plain.wasm']) {
  test(`${file}: memory that cannot be had is a status, and the module works on`, async () => {
    const wasm = instantiate(await WebAssembly.compile(await readFile(path.join(siteDir, file))));
    assert.equal(wasm.page_init(48000), 1);
    const song = await readFile(path.join(examplesDir, 'greensleeves.qrt'));

    assert.equal(wasm.page_song_buffer(4000000000), 0);
    assert.equal(load(wasm, song, 'greensleeves.qrt'), 0);
    const frames = wasm.page_frame_count();
    assert.ok(frames > 0);

    // The depacker's buffer for nearly 4 GB: the song is refused.
    assert.notEqual(load(wasm, packedSongAnnouncing(0xFFFFFF00), 'huge.qrt'), 0);
    assert.equal(wasm.page_frame_count(), 0);

    // Most of the memory taken (the song buffer keeps what it holds until
    // the next request succeeds): the next large request fails, and the
    // loaded song still plays and records.
    assert.equal(load(wasm, song, 'greensleeves.qrt'), 0);
    const hold = wasm.page_song_buffer(2000000000);
    assert.notEqual(hold, 0);
    assert.equal(wasm.page_song_buffer(1500000000), 0);
    assert.equal(wasm.page_frame_count(), frames);
    assert.equal(wasm.page_wav_open(), 0);
    assert.ok(wasm.page_wav_next() !== 0 && wasm.page_wav_piece_size() > 0);
    wasm.page_wav_close();
  });
}
