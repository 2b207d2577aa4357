#pragma once

// The voice engine's state: the voices, the two wave slots, the increment
// table of the output rate and the options the frame clock applies at each
// tick. An Engine (engine.h) owns one and drives it; the render kernels and
// the voice mappings work on it. The constant tables are shared.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "song/song.h"
#include "synth/custom_wave.h"
#include "synth/render_kernels.h"
#include "synth/synth_tables.h"
#include "synth/voice.h"

namespace playqrt {

struct WaveRecord;

struct Synth {
  Synth(const SynthTables& tables, uint32_t sampleRate);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  const SynthTables& Tables;
  // Entry i: the phase increment per output sample that plays i Hz at the
  // engine's rate.
  IncrementTable Increments;

  std::array<Voice, MaxVoices> Voices{};
  // Index of the highest voice in use, 0..7; only voices 0..LastVoice are
  // advanced and mixed.
  uint8_t LastVoice = 0;
  std::array<WaveSlot, 2> WaveTable{};
  // Options the frame clock reads at each tick; the player's main thread
  // may change them while the audio thread renders.
  std::atomic<bool> PulseFold{false};
  std::array<std::atomic<bool>, MaxVoices> VoiceMute{};
  // The records of the frame being played, as the mappings rewrote them.
  playqrt::CurrentFrame CurrentFrame{};

  // The kernel set RenderFrames runs (render_kernels.h): the process's
  // choice. Tests and benchmarks set each set this machine runs.
  const RenderKernels* Kernels;

  // Working memory of the render loop (render_waves.h), not state: kept
  // here so that rendering allocates nothing and never reads memory it has
  // not written.
  std::unique_ptr<WaveRecord> Record;
};

}  // namespace playqrt
