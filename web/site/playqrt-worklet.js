// The audio worklet: the engine that plays runs here, on the audio thread,
// as the native player's engine runs on its device's thread. It renders at
// the context's own rate in the native device's buffers of 2048 sample
// frames, ahead of the output: a queue holds the rendered samples, each
// quantum of 128 frames is served from it, and the next buffer is rendered
// as soon as the queue holds less than one more quantum. Nothing is waited
// for and no other thread takes part, so a busy page cannot starve the
// output. The page's controls and its snapshot requests arrive as port
// messages, which run on this same thread between two quanta, so they never
// meet a buffer half rendered.

const BUFFER_FRAMES = 2048;
// Room for one buffer on top of less than one quantum.
const QUEUE_FRAMES = 2 * BUFFER_FRAMES;

function instantiate(module) {
  const imports = {
    wasi_snapshot_preview1: { proc_exit(code) { throw new Error(`playqrt module exited with ${code}`); } },
    env: { emscripten_notify_memory_growth() {} },
  };
  const exports = new WebAssembly.Instance(module, imports).exports;
  exports._initialize();
  return exports;
}

class PlayqrtProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.wasm = instantiate(options.processorOptions.module);
    if (!this.wasm.audio_init(sampleRate)) throw new Error(`no engine at ${sampleRate} Hz`);
    this.songLoaded = false;
    this.playing = false;
    // The queue: a ring of stereo frames, read at `head`, `queued` long.
    this.queue = new Int16Array(2 * QUEUE_FRAMES);
    this.head = 0;
    this.queued = 0;
    // Quanta the worklet had to leave silent, or part silent, while a song
    // played: an underrun of the output.
    this.underruns = 0;
    this.framesPlayed = 0;
    // The test hook: the samples handed to the output, kept from the start
    // of a song.
    this.capture = null;
    this.captured = 0;
    this.port.onmessage = (event) => this.onMessage(event.data);
  }

  copyIn(pointer, size, bytes) {
    new Uint8Array(this.wasm.memory.buffer, pointer, size).set(new Uint8Array(bytes, 0, size));
  }

  onMessage(message) {
    const wasm = this.wasm;
    switch (message.type) {
      case 'play': {
        const song = new Uint8Array(message.song);
        const pointer = wasm.audio_song_buffer(song.length);
        new Uint8Array(wasm.memory.buffer, pointer, song.length).set(song);
        this.copyIn(wasm.audio_controls(), wasm.audio_controls_size(), message.controls);
        wasm.audio_apply_controls();
        const status = wasm.audio_load(message.frame);
        this.songLoaded = status === 0;
        this.playing = this.songLoaded;
        this.head = 0;
        this.queued = 0;
        this.framesPlayed = 0;
        this.underruns = 0;
        this.captured = 0;
        if (this.playing) this.renderBuffer();
        this.port.postMessage({ type: 'started', status });
        break;
      }
      case 'controls':
        this.copyIn(wasm.audio_controls(), wasm.audio_controls_size(), message.controls);
        wasm.audio_apply_controls();
        break;
      case 'snapshot':
        this.postSnapshot(message.generation);
        break;
      case 'pause':
        // Nothing more is rendered or served; the song, its place and the
        // queued sound wait for 'resume'. The page draws where it stopped.
        this.playing = false;
        this.postSnapshot(message.generation);
        break;
      case 'resume':
        this.playing = this.songLoaded;
        break;
      case 'stop':
        // As the native player closes its device: nothing more is rendered,
        // then the engine lets go of the song.
        this.playing = false;
        this.songLoaded = false;
        wasm.audio_unload();
        break;
      case 'capture':
        this.capture = new Int16Array(2 * message.frames);
        this.captured = 0;
        break;
      case 'report': {
        const samples = this.capture ? this.capture.slice(0, 2 * this.captured) : null;
        this.port.postMessage({
          type: 'report', underruns: this.underruns, framesPlayed: this.framesPlayed, samples,
        }, samples ? [samples.buffer] : []);
        break;
      }
      default:
        break;
    }
  }

  postSnapshot(generation) {
    const wasm = this.wasm;
    const pointer = wasm.audio_snapshot();
    const bytes = new Uint8Array(wasm.memory.buffer, pointer, wasm.audio_snapshot_size()).slice().buffer;
    this.port.postMessage({ type: 'snapshot', generation, bytes }, [bytes]);
  }

  // The next buffer of the engine at the end of the queue.
  renderBuffer() {
    const pointer = this.wasm.audio_render();
    const samples = new Int16Array(this.wasm.memory.buffer, pointer, 2 * BUFFER_FRAMES);
    const tail = (this.head + this.queued) % QUEUE_FRAMES;
    const first = Math.min(BUFFER_FRAMES, QUEUE_FRAMES - tail);
    this.queue.set(samples.subarray(0, 2 * first), 2 * tail);
    this.queue.set(samples.subarray(2 * first), 0);
    this.queued += BUFFER_FRAMES;
  }

  process(inputs, outputs) {
    if (!this.playing) return true;
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const frames = left.length;
    const queue = this.queue;
    const served = Math.min(frames, this.queued);
    for (let k = 0; k < served; ++k) {
      const at = 2 * ((this.head + k) % QUEUE_FRAMES);
      left[k] = queue[at] / 32768;
      right[k] = queue[at + 1] / 32768;
    }
    if (this.capture) this.keep(served);
    this.head = (this.head + served) % QUEUE_FRAMES;
    this.queued -= served;
    this.framesPlayed += served;
    // The rest of the quantum stays silent (outputs start zeroed).
    if (served < frames) ++this.underruns;
    // Ahead of the next quantum, which may come at once.
    if (this.queued < frames) this.renderBuffer();
    return true;
  }

  // Keeps the frames just served, as long as the capture has room.
  keep(served) {
    const n = Math.min(served, this.capture.length / 2 - this.captured);
    for (let k = 0; k < n; ++k) {
      const at = 2 * ((this.head + k) % QUEUE_FRAMES);
      this.capture[2 * (this.captured + k)] = this.queue[at];
      this.capture[2 * (this.captured + k) + 1] = this.queue[at + 1];
    }
    this.captured += n;
  }
}

registerProcessor('playqrt', PlayqrtProcessor);
