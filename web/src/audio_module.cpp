// The worklet's half of the module: the engine that plays, on the audio
// thread, in the native device's buffers of 2048 sample frames. The worklet
// renders a buffer when its queue runs dry, hands out the snapshot the page
// draws from and applies the page's controls between buffers.
#include <cstring>
#include <memory>

#include "synth/engine.h"
#include "web/src/song_buffer.h"
#include "web/src/web_export.h"
#include "web/src/wires.h"

namespace playqrt::web {
namespace {

struct Audio {
  explicit Audio(uint32_t rate) : engine(rate) { engine.SetScopeTap(&scope); }
  Engine engine;
  ScopeTap scope;
  DisplaySnapshot snapshot;
  SnapshotWire wire;
  ControlWire controls;
  std::array<int16_t, DeviceBufferFrames * 2> buffer{};
  SongBuffer incoming;
};

Audio* audio = nullptr;

// The song has ended (or there is none): the page's pass loop stops.
bool AudioEnded() { return !audio->engine.HasSong() || audio->engine.Ended(); }

}  // namespace
}  // namespace playqrt::web

using namespace playqrt;
using namespace playqrt::web;

WEB_EXPORT(audio_init) int AudioInit(uint32_t rate) {
  if (rate < MinSampleRate || rate > MaxSampleRate) return 0;
  delete audio;
  audio = new Audio(rate);
  return 1;
}

WEB_EXPORT(audio_song_buffer) uint8_t* AudioSongBuffer(uint32_t size) {
  return audio->incoming.Reserve(size);
}

// Loads the song from the song buffer to play once from `frame`, as the
// native player starts one: the synthesizer's state carries over from the
// song before, the phases start at 0. Returns the song's status.
WEB_EXPORT(audio_load) int AudioLoad(uint32_t frame) {
  Audio& a = *audio;
  const SongStatus status = a.incoming.LoadInto(a.engine);
  if (status != SongStatus::SongOk) return static_cast<int>(status);
  a.engine.SetRepeat(PlayOnce);
  if (frame < a.engine.LoadedSong().FrameCount) a.engine.SetPosition(frame);
  a.engine.ResetPhases();
  return 0;
}

WEB_EXPORT(audio_unload) void AudioUnload() { audio->engine.Unload(); }

// One device buffer: 2048 sample frames of 16-bit stereo, rendered as the
// native device's callback renders them.
// WebAssembly is little-endian: the page reads the values as they are.
WEB_EXPORT(audio_render) const int16_t* AudioRender() {
  audio->engine.RenderAudio(audio->buffer.data(), DeviceBufferFrames);
  return audio->buffer.data();
}

// The snapshot the page draws its next pass from, taken now (between two
// buffers: the worklet's messages and its rendering share one thread).
WEB_EXPORT(audio_snapshot) const SnapshotWire* AudioSnapshot() {
  Audio& a = *audio;
  const uint32_t position = a.engine.Position();
  a.engine.TakeDisplaySnapshot(a.snapshot);
  WriteSnapshotWire(a.snapshot, position, AudioEnded(), a.wire);
  return &a.wire;
}
WEB_EXPORT(audio_snapshot_size) uint32_t AudioSnapshotSize() { return sizeof(SnapshotWire); }

// Where the script puts the page's control bytes, then audio_apply_controls.
WEB_EXPORT(audio_controls) ControlWire* AudioControls() { return &audio->controls; }
WEB_EXPORT(audio_controls_size) uint32_t AudioControlsSize() { return sizeof(ControlWire); }
WEB_EXPORT(audio_apply_controls) void AudioApplyControls() {
  Audio& a = *audio;
  const ControlWire& c = a.controls;
  a.engine.SetPulseFold(c.PulseFold != 0);
  for (int v = 0; v < MaxVoices; ++v) a.engine.SetVoiceMute(v, (c.Mutes >> v) & 1);
  for (int slot = 0; slot < 2; ++slot) a.engine.InstallWaveSlot(slot, c.Slots[slot]);
  if (c.Seek) a.engine.SetPosition(c.SeekTo);
  if (c.Stop) a.engine.Stop();
}
