#pragma once

// The state of one synthesizer run: voices, wave slots, custom waves, the
// wave editor's random generator and the frame clock. The program creates
// one and passes it down; the constant tables are shared.
//
// Threads: while the player plays, RenderAudio runs on the audio thread.
// The main thread may then only
//  - store to the atomics (VoiceMute, PulseFold, and the song's
//    FramePosition and SongEnded), which the frame clock reads once per tick;
//  - edit CustomWaves and use Random, which the audio thread never touches;
//  - under the audio lock: install a wave slot (InstallWaveSlot) and take a
//    display snapshot (TakeDisplaySnapshot).
// Everything else belongs to the thread that renders.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>

#include "song/song.h"
#include "synth/custom_wave.h"
#include "synth/synth_tables.h"
#include "synth/voice.h"

namespace playqrt {

inline constexpr uint32_t ScopeCapacity = 65536;
// PlayTime counts 1/300000 seconds and stops just under 100 minutes.
inline constexpr uint32_t PlayTimeUnitsPerSecond = 300000;
inline constexpr uint32_t PlayTimeLimit = 1799999999;

struct Synth {
  explicit Synth(const SynthTables& tables);
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  const SynthTables& Tables;

  std::array<Voice, MaxVoices> Voices{};
  // Index of the highest voice in use, 0..7; only voices 0..LastVoice are
  // advanced and mixed. Set by AttachSong.
  uint8_t LastVoice = 0;
  std::array<WaveSlot, 2> WaveTable{};
  std::array<CustomWave, 2> CustomWaves{};
  // The generator that built the noise table, continuing after its 4096
  // outputs; the wave editor draws its random bytes from it.
  std::mt19937 Random;

  // Frame clock. The song being rendered (not owned); none renders the
  // voices as they stand, with no ticks.
  Song* PlayingSong = nullptr;
  bool LoopEnabled = false;
  // Output samples until the next tick; 0 ticks before the next sample.
  // Not reset between songs.
  uint32_t SamplesLeft = 0;
  uint32_t PlayTime = 0;
  std::atomic<bool> PulseFold{false};
  std::array<std::atomic<bool>, MaxVoices> VoiceMute{};
  // The records of the frame being played, as the mappings rewrote them.
  playqrt::CurrentFrame CurrentFrame{};
  // The left values of the last RenderAudio call.
  std::array<int16_t, ScopeCapacity> ScopeBuffer{};
  uint32_t ScopeLength = 2048;

  // Working tables of the render loop (see render_frames.cpp); not state.
  struct MixCache {
    uint32_t key = ~0u;  // volume and shifts the table was built for
    std::array<uint64_t, 256> contribution{};
  };
  std::array<MixCache, MaxVoices> MixCaches{};
};

// The synthesizer as every run of the program starts it: the default
// operators in both custom waves, both wave slots built from them, and
// pulse-width folding on.
std::unique_ptr<Synth> StartSynth(const SynthTables& tables);

// Makes `song` (already prepared) the one the frame clock plays, and sets
// LastVoice from its voice count. The caller clears SongEnded and sets
// LoopEnabled.
void AttachSong(Synth& synth, Song& song);

// Copies a slot built aside (ComputeCustomWave) into the wave table. The
// player calls it under the audio lock.
void InstallWaveSlot(Synth& synth, int slot, const WaveSlot& samples);

// Masks the slot's operators in place, rebuilds the slot from them and
// installs it. For single-threaded use (start-up, recording).
void BuildCustomWave(Synth& synth, int slot);

}  // namespace playqrt
