// The page: opens songs, runs the player's passes about twenty times a
// second with the native player's own drawing code (in the module), shows
// the 640x400 picture on the canvas at a whole scale with nearest-neighbour
// pixels (a help screen until a song plays), and forwards keys, the
// Play/Pause and Stop buttons and the time slider. The
// engine that plays runs in the audio worklet (playqrt-worklet.js); the
// page keeps a mirror of it for the song's record, the options its keys
// change and the position it last reported.

const PASS_MS = 50;
// The rate the sound is made at: the batch recorder's and the native
// player's. A song's frame rate is at most this, so every song the program
// plays plays here; the browser converts to the device's own rate.
const PLAY_RATE = 48000;
const FRAME_WIDTH = 640;
const FRAME_HEIGHT = 400;
// page_pass results.
const SEND_CONTROLS = 1;
const SONG_ENDED = 2;
// page_wav_open failures beyond a song's own status.
const WAV_TOO_LONG = 100;
const WAV_NO_MEMORY = 101;
const TOO_LONG_TEXT = '?Recording Too Long For A WAV File  ERROR';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const playButton = $('play');
const stopButton = $('stop');
const slider = $('time');
const clock = $('clock');
const wavButton = $('wav');
const fileInput = $('file');
const statusLine = $('status');

function instantiate(module) {
  const imports = {
    wasi_snapshot_preview1: { proc_exit(code) { throw new Error(`playqrt module exited with ${code}`); } },
    env: { emscripten_notify_memory_growth() {} },
  };
  const exports = new WebAssembly.Instance(module, imports).exports;
  exports._initialize();
  return exports;
}

// ---- State ---------------------------------------------------------------

let wasmModule = null;
let wasm = null;
let context = null;   // the AudioContext, made at start-up, running after the first gesture
let node = null;      // the worklet node, made on the first play
let songName = '';
let songLoaded = false;
// 'stopped', 'playing' (passes from the worklet's snapshots), 'paused' (the
// worklet keeps the song and its place but renders nothing) or 'held' (the
// test hook: passes on demand from a held frame).
let mode = 'stopped';
let heldFrame = 0;
let passTimer = 0;
// Counts song starts: a snapshot asked for before a stop is not drawn after
// the next start.
let generation = 0;
let sliderHeld = false;
let startWhenUnlocked = false;
let downloading = false;
const keyQueue = [];
const KEY_QUEUE_LIMIT = 128;  // SDL's event queue holds as many

function memory() { return wasm.memory.buffer; }

function setStatus(text, isError = false) {
  statusLine.textContent = text;
  statusLine.classList.toggle('error', isError);
}

function twoDigits(n) { return String(n).padStart(2, '0'); }
function formatTime(seconds) { return `${twoDigits(Math.floor(seconds / 60))}:${twoDigits(seconds % 60)}`; }

function showClock(frame) {
  const rate = wasm.page_frame_rate();
  if (!songLoaded || rate === 0) { clock.textContent = '--:--/--:--'; return; }
  const total = wasm.page_frame_count();
  clock.textContent = `${formatTime(Math.floor(frame / rate))}/${formatTime(Math.floor(total / rate))}`;
  if (!sliderHeld) slider.value = String(Math.min(frame, total - 1));
}

// ---- The picture -----------------------------------------------------------

const source = document.createElement('canvas');
source.width = FRAME_WIDTH;
source.height = FRAME_HEIGHT;
const sourceContext = source.getContext('2d');
let scale = 1;

// The largest whole factor of device pixels that fits the window, at least 1;
// the canvas holds that many device pixels, so nothing scales it again.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const room = Math.max(1, document.documentElement.clientWidth - 16);
  const height = Math.max(1, window.innerHeight - 140);
  scale = Math.max(1, Math.floor(Math.min(room * ratio / FRAME_WIDTH, height * ratio / FRAME_HEIGHT)));
  canvas.width = FRAME_WIDTH * scale;
  canvas.height = FRAME_HEIGHT * scale;
  canvas.style.width = `${FRAME_WIDTH * scale / ratio}px`;
  canvas.style.height = `${FRAME_HEIGHT * scale / ratio}px`;
  drawPicture();
}

// The help screen, while no song plays.
function showIdleScreen() {
  wasm.page_idle();
  drawPicture();
}

function drawPicture() {
  if (!wasm) return;
  // A view on the module's memory: putImageData copies it.
  const pixels = new Uint8ClampedArray(memory(), wasm.page_pixels(), FRAME_WIDTH * FRAME_HEIGHT * 4);
  sourceContext.putImageData(new ImageData(pixels, FRAME_WIDTH, FRAME_HEIGHT), 0, 0);
  const target = canvas.getContext('2d');
  target.imageSmoothingEnabled = false;
  target.drawImage(source, 0, 0, canvas.width, canvas.height);
}

// ---- Audio -------------------------------------------------------------------

function bytesOf(pointer, size) { return new Uint8Array(memory(), pointer, size).slice().buffer; }

function controlBytes() { return bytesOf(wasm.page_controls(), wasm.page_controls_size()); }

function postControls() {
  if (node && (mode === 'playing' || mode === 'paused')) node.port.postMessage({ type: 'controls', controls: controlBytes() });
}

async function ensureNode() {
  if (node) return node;
  await context.audioWorklet.addModule('playqrt-worklet.js');
  node = new AudioWorkletNode(context, 'playqrt', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
    processorOptions: { module: wasmModule },
  });
  node.connect(context.destination);
  node.port.onmessage = (event) => onWorkletMessage(event.data);
  node.onprocessorerror = () => { setStatus('The audio worklet failed.', true); stopPlayback(); };
  return node;
}

const reports = [];

function onWorkletMessage(message) {
  switch (message.type) {
    case 'snapshot':
      // A paused song gets the one snapshot of the place it stopped at.
      if ((mode !== 'playing' && mode !== 'paused') || message.generation !== generation) return;
      new Uint8Array(memory(), wasm.page_snapshot_wire(), wasm.page_snapshot_wire_size())
        .set(new Uint8Array(message.bytes));
      runPass(0);
      break;
    case 'started':
      if (message.status !== 0) stopPlayback();
      break;
    case 'report':
      reports.shift()?.(message);
      break;
    default:
      break;
  }
}

// One pass: draw from the state at hand, then forward what the pass's key
// changed; a live pass schedules the next one after its pause.
function runPass(held) {
  const [symbol, modifiers] = keyQueue.shift() ?? [-1, 0];
  const result = wasm.page_pass(held, symbol, modifiers);
  drawPicture();
  showClock(wasm.page_position());
  if (result & SEND_CONTROLS) postControls();
  if (mode !== 'playing') return;
  if (result & SONG_ENDED) {
    // As after Stop: the next Play starts from the first frame, and the
    // slider and the clock say so (the picture keeps the last pass).
    stopPlayback();
    showClock(0);
    return;
  }
  passTimer = setTimeout(requestSnapshot, PASS_MS);
}

function requestSnapshot() { node.port.postMessage({ type: 'snapshot', generation }); }

// Plays the loaded song from `frame` as the native player starts one.
async function startPlayback(frame) {
  if (!songLoaded) return;
  stopPlayback();
  await context.resume();
  await ensureNode();
  wasm.page_start(frame);
  mode = 'playing';
  ++generation;
  playButton.textContent = 'Pause';
  const song = bytesOf(wasm.page_song_file(), wasm.page_song_file_size());
  node.port.postMessage({ type: 'play', song, frame, controls: controlBytes() }, [song]);
  requestSnapshot();
  canvas.focus();
}

// Pause: the worklet stops rendering but keeps the song, its place and the
// sound it had rendered ahead, and answers with a snapshot of where it
// stopped, which the page draws; Play goes on from there.
function pausePlayback() {
  if (mode !== 'playing') return;
  clearTimeout(passTimer);
  mode = 'paused';
  ++generation;
  keyQueue.length = 0;
  playButton.textContent = 'Play';
  node.port.postMessage({ type: 'pause', generation });
}

// Play after Pause: from where the song stopped, or from where the slider
// was moved to meanwhile.
function resumePlayback() {
  if (mode !== 'paused') return;
  const frame = Number(slider.value);
  if (frame !== wasm.page_position()) {
    wasm.page_seek(frame);
    postControls();
  }
  mode = 'playing';
  ++generation;
  playButton.textContent = 'Pause';
  node.port.postMessage({ type: 'resume' });
  requestSnapshot();
  canvas.focus();
}

// As the native player ends a song: the worklet stops rendering and lets
// go of the song; the last picture stays.
function stopPlayback() {
  clearTimeout(passTimer);
  if ((mode === 'playing' || mode === 'paused') && node) node.port.postMessage({ type: 'stop' });
  mode = 'stopped';
  keyQueue.length = 0;
  playButton.textContent = 'Play';
}

// Stop: the song ends as Escape ends it, and the next Play starts from the
// first frame.
function stopToStart() {
  if (mode === 'playing' || mode === 'paused') {
    wasm.page_stop();
    postControls();
  }
  stopPlayback();
  showClock(0);
}

// ---- Songs ---------------------------------------------------------------------

function loadSong(bytes, name) {
  stopPlayback();
  const data = new Uint8Array(bytes);
  const pointer = wasm.page_song_buffer(data.length);
  if (pointer === 0) { setStatus(`${name}: not enough memory for this file.`, true); return false; }
  new Uint8Array(memory(), pointer, data.length).set(data);
  const nameBytes = new TextEncoder().encode(name).slice(0, 4096);
  new Uint8Array(memory(), wasm.page_text_buffer(), nameBytes.length).set(nameBytes);
  const status = wasm.page_load(nameBytes.length);
  songLoaded = status === 0;
  playButton.disabled = stopButton.disabled = slider.disabled = !songLoaded;
  wavButton.disabled = !songLoaded || downloading;
  if (!songLoaded) {
    setStatus(`${name}: ${statusText(status)}`, true);
    showClock(0);
    showIdleScreen();
    return false;
  }
  songName = name;
  slider.max = String(wasm.page_frame_count() - 1);
  slider.value = '0';
  showClock(0);
  setStatus(`${name}: ${wasm.page_frame_count()} frames at ${wasm.page_frame_rate()} per second.`);
  return true;
}

function statusText(status) {
  const pointer = wasm.page_status_text(status);
  const bytes = new Uint8Array(memory(), pointer);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

function baseName(path) { return decodeURIComponent(path.split('/').pop() || path); }

// A song next to the page: only this site's own files are fetched, whatever
// the address asks for.
async function openUrl(address, play) {
  let url;
  try {
    url = new URL(address, window.location.href);
  } catch {
    setStatus(`${address}: not a song address.`, true);
    return;
  }
  if (url.origin !== window.location.origin) {
    setStatus(`${address}: only songs from this site are opened.`, true);
    return;
  }
  setStatus(`Loading ${baseName(url.pathname)} ...`);
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    setStatus(`${baseName(url.pathname)}: ${error.message}`, true);
    return;
  }
  if (!response.ok) {
    setStatus(`${baseName(url.pathname)}: ${response.status} ${response.statusText}`, true);
    return;
  }
  if (loadSong(await response.arrayBuffer(), baseName(url.pathname))) {
    // A click on an example is a gesture; an address alone waits for one.
    if (play) await startPlayback(0);
    else startWhenUnlocked = true;
  }
}

async function openFile(file) {
  if (loadSong(await file.arrayBuffer(), file.name)) await startPlayback(0);
}

// ---- Download ------------------------------------------------------------------

// The next task of the page's event loop: clicks, keys and passes run
// between two pieces of a long recording.
function nextTask() { return new Promise((resolve) => { setTimeout(resolve, 0); }); }

function megabytes(bytes) { return `${(bytes / 1e6).toFixed(1)} MB`; }

// The batch recorder's WAV file of the loaded song, rendered a piece of a
// few megabytes at a time: each piece becomes a part of one Blob (which
// the browser may keep on disk), so the module's memory holds one piece
// however long the song. The header, with the sizes of what was rendered,
// goes in front at the end. Any failure is said in the status line and
// leaves the page as it was.
async function downloadWav() {
  if (!songLoaded || downloading) return;
  downloading = true;
  wavButton.disabled = true;
  const name = songName;
  const fileName = `${name.replace(/\.qrt$/i, '')}.wav`;
  setStatus(`${name}: making ${fileName} ...`);
  try {
    const status = wasm.page_wav_open();
    if (status !== 0) {
      const text = status === WAV_TOO_LONG ? TOO_LONG_TEXT
        : status === WAV_NO_MEMORY ? 'not enough memory for the WAV file.' : statusText(status);
      setStatus(`${name}: ${text}`, true);
      return;
    }
    const total = wasm.page_wav_data_bytes();
    const parts = [];
    let rendered = 0;
    for (;;) {
      const pointer = wasm.page_wav_next();
      const size = wasm.page_wav_piece_size();
      if (size === 0) break;
      // The Blob copies the bytes out of the module's memory.
      parts.push(new Blob([new Uint8Array(memory(), pointer, size)]));
      rendered += size;
      setStatus(`${name}: making ${fileName}, ${Math.floor(100 * rendered / total)} % of ${megabytes(total + 44)}`);
      await nextTask();
    }
    const header = new Uint8Array(memory(), wasm.page_wav_header(), 44).slice();
    const file = new Blob([header, ...parts], { type: 'audio/wav' });
    // A browser that cannot keep a file this large (in memory or on disk)
    // breaks the Blob without a word, and its download would be cancelled
    // as silently; its last byte then cannot be read.
    try {
      await file.slice(file.size - 1).arrayBuffer();
    } catch {
      throw new Error(`the browser cannot keep a file of ${megabytes(file.size)}.`);
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(file);
    link.download = fileName;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    setStatus(`${name}: ${fileName} made, ${megabytes(file.size)}.`);
  } catch (error) {
    setStatus(`${name}: ${fileName} could not be made: ${error.message}`, true);
  } finally {
    wasm.page_wav_close();
    downloading = false;
    wavButton.disabled = !songLoaded;
  }
}

// ---- Keys ------------------------------------------------------------------------

// SDL 1.2's key symbols and modifier masks, which the player's key table
// reads. Letters follow the keyboard layout, as SDL's symbols do; digits
// are the main row's keys whatever Shift makes of them.
const SYMBOLS = {
  Backspace: 8, Tab: 9, Enter: 13, Escape: 27, ' ': 32,
  ArrowUp: 273, ArrowDown: 274, ArrowRight: 275, ArrowLeft: 276,
  Shift: 304, Control: 306, Alt: 308,
};
const KMOD_LSHIFT = 0x0001;
const KMOD_LCTRL = 0x0040;
const KMOD_LALT = 0x0100;

function keySymbol(event) {
  if (/^Digit[0-9]$/.test(event.code)) return 48 + Number(event.code[5]);
  if (event.key.length === 1 && /[a-z]/i.test(event.key)) return event.key.toLowerCase().charCodeAt(0);
  return SYMBOLS[event.key] ?? 0;
}

function keyModifiers(event) {
  return (event.shiftKey ? KMOD_LSHIFT : 0) | (event.ctrlKey ? KMOD_LCTRL : 0) | (event.altKey ? KMOD_LALT : 0);
}

function onKeyDown(event) {
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement) return;
  unlockAudio();
  if (mode === 'stopped' || mode === 'paused') return;
  const symbol = keySymbol(event);
  // Alt+Return: the browser's full screen, for the canvas.
  if (symbol === 13 && event.altKey) {
    if (document.fullscreenElement) document.exitFullscreen();
    else canvas.requestFullscreen?.();
  }
  if (symbol !== 0) event.preventDefault();
  if (keyQueue.length < KEY_QUEUE_LIMIT) keyQueue.push([symbol, keyModifiers(event)]);
}

// ---- Start-up ----------------------------------------------------------------------

// Browsers let sound start only after a click or a key on the page.
function unlockAudio() {
  if (!context || context.state === 'running') return;
  context.resume().then(() => {
    if (startWhenUnlocked && songLoaded && mode === 'stopped') {
      startWhenUnlocked = false;
      startPlayback(0);
    }
  });
}

// The test hooks: hold the loaded song at a frame and run passes on demand,
// record what reaches the worklet, and time the engine; and which module
// the page took.
const testHooks = {
  moduleFile: '',
  // The text screen's 50 rows as text (code page 437 bytes below 128 as
  // they are, a cleared cell's 0 as a space, the others as '?') and the
  // attribute of every cell.
  screen() {
    const cells = new Uint16Array(memory(), wasm.page_cells(), 80 * 50);
    const rows = [];
    const attributes = [];
    for (let row = 0; row < 50; ++row) {
      const line = Array.from(cells.subarray(80 * row, 80 * row + 80));
      const characters = line.map((cell) => cell & 0xff).map((c) => (c === 0 ? 32 : c < 128 ? c : 63));
      rows.push(String.fromCharCode(...characters));
      attributes.push(line.map((cell) => cell >> 8));
    }
    return { rows, attributes };
  },
  hold(frame) {
    stopPlayback();
    wasm.page_start(0);
    mode = 'held';
    heldFrame = frame;
  },
  passes(count) {
    for (let k = 0; k < count && mode === 'held'; ++k) runPass(heldFrame + 1);
  },
  // Keeps the first `frames` sample frames the worklet hands to the output
  // from the next song start on.
  async capture(frames) {
    await ensureNode();
    node.port.postMessage({ type: 'capture', frames });
  },
  report() {
    return new Promise((resolve) => {
      reports.push(resolve);
      node.port.postMessage({ type: 'report' });
    });
  },
  sampleRate() { return context.sampleRate; },
  // The module's memory, in bytes.
  memoryBytes() { return wasm.memory.buffer.byteLength; },
  // Renders `seconds` of the song's timeline at `rate` on an engine of its
  // own, and returns the milliseconds it took.
  renderSpeed(songBytes, rate, seconds) {
    const data = new Uint8Array(songBytes);
    const pointer = wasm.page_song_buffer(data.length);  // may grow the memory
    new Uint8Array(memory(), pointer, data.length).set(data);
    if (wasm.page_bench_open(rate) !== 0) throw new Error('the song does not open');
    const start = performance.now();
    const frames = wasm.page_bench_render(rate * seconds);
    return { frames, ms: performance.now() - start };
  },
};

// The smallest module with a 128-bit vector: a function that returns
// i8x16.splat(0). Browsers without wasm SIMD refuse it.
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic, version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type: () -> v128
  0x03, 0x02, 0x01, 0x00,                          // one function of it
  0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b,  // i32.const 0, i8x16.splat, end
]);

// The module with wasm SIMD where the browser has it, else the plain one;
// `?simd=0` asks for the plain one anyway.
function moduleFile() {
  const wanted = new URLSearchParams(window.location.search).get('simd') !== '0';
  return wanted && WebAssembly.validate(SIMD_PROBE) ? 'playqrt.wasm' : 'playqrt-plain.wasm';
}

async function start() {
  const file = moduleFile();
  testHooks.moduleFile = file;
  const response = await fetch(file);
  if (!response.ok) throw new Error(`${file}: ${response.status}`);
  wasmModule = await WebAssembly.compile(await response.arrayBuffer());
  wasm = instantiate(wasmModule);
  try {
    context = new AudioContext({ sampleRate: PLAY_RATE });
  } catch {
    // A browser that cannot convert: the device's own rate.
    context = new AudioContext();
  }
  if (!wasm.page_init(context.sampleRate)) throw new Error(`no engine at ${context.sampleRate} Hz`);
  window.playqrtTest = testHooks;
  showIdleScreen();
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('pointerdown', unlockAudio);

  playButton.addEventListener('click', () => {
    if (mode === 'playing') pausePlayback();
    else if (mode === 'paused') resumePlayback();
    else startPlayback(Number(slider.value));
  });
  stopButton.addEventListener('click', stopToStart);
  slider.addEventListener('input', () => {
    sliderHeld = true;
    showClock(Number(slider.value));
  });
  slider.addEventListener('change', () => {
    sliderHeld = false;
    if (mode === 'playing') {
      wasm.page_seek(Number(slider.value));
      postControls();
    }
  });
  wavButton.addEventListener('click', downloadWav);
  fileInput.addEventListener('change', () => {
    if (fileInput.files.length > 0) openFile(fileInput.files[0]);
  });
  for (const link of document.querySelectorAll('#songs a[data-song]')) {
    link.addEventListener('click', (event) => {
      event.preventDefault();
      window.history.replaceState(null, '', `?song=${encodeURIComponent(link.dataset.song)}`);
      openUrl(link.dataset.song, true);
    });
  }
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer?.files[0];
    if (file) {
      unlockAudio();
      openFile(file);
    }
  });

  const asked = new URLSearchParams(window.location.search).get('song');
  if (asked) await openUrl(asked, false);
  document.body.dataset.ready = 'true';
}

start().catch((error) => {
  setStatus(`playqrt cannot start here: ${error.message}`, true);
  console.error(error);
});
