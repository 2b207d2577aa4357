#pragma once

// The first half of RenderFrames: advancing the oscillators. The steps of
// a RenderPlan run through a chunk of a run one after the other and record,
// for every voice and sample, the wave sample (before smoothing) and the
// wrap; the mixer (render_mix.h) makes the output samples from the wave
// samples afterwards.

#include <cstdint>

#include "synth/kernel_targets.h"
#include "synth/render_kernels.h"
#include "synth/render_plan.h"
#include "synth/synth.h"

namespace playqrt {

struct WaveRecord {
  static constexpr uint32_t ChunkSamples = 1024;
  // Where a voice's samples start in its row: entry Origin + k is the
  // voice's wave sample (or wrap) after sample k of the chunk, and entry
  // Origin - 1 holds it as it stood before the chunk. The samples are
  // aligned for vector stores, and the row has room for vector loads that
  // run past the chunk's end.
  static constexpr uint32_t Origin = 64;
  static constexpr uint32_t Stride = Origin + ChunkSamples + 64;
  alignas(64) uint8_t wave[MaxVoices][Stride];
  // Recorded for the voices that are read as sync sources.
  alignas(64) uint8_t wrapped[MaxVoices][Stride];

  // Warped-wave columns (wave[warp[p]] for the 256 phase bytes) that the
  // AVX2 kernels built, kept for the next chunks: a pulse width stays for
  // many chunks, and a pending one becomes the active one at the wrap. A
  // column is a function of the wave slot's bytes and the pulse width, so
  // it serves while the slot holds the bytes it was built from: each
  // run compares the slot with `slotCopy` first, and a change starts a new
  // generation (0 is none).
  struct CachedColumn {
    alignas(32) uint8_t bytes[256];
    uint32_t generation;
    uint8_t slot;
    uint8_t pulseWidth;
  };
  CachedColumn columns[MaxVoices][2];
  alignas(32) uint8_t slotCopy[2][512];
  uint32_t slotGeneration[2];
  // The wave slots change only between runs: one comparison per slot and
  // run serves every voice and chunk (StartWaveRecord clears these).
  bool slotChecked[2];

  uint8_t* Samples(int v) { return &wave[v][Origin]; }
  uint8_t* Wraps(int v) { return &wrapped[v][Origin]; }
};

// The entries before the chunk from the voices as they stand.
void StartWaveRecord(const Synth& synth, WaveRecord& record);

// Advances the voices in use by n samples (1..ChunkSamples) and records
// their entries 0..n-1 (and those of the held voices), with the voice
// kernels of the synth's set for its Plain and Sourced steps.
void RenderWaves(Synth& synth, const RenderPlan& plan, uint32_t n, WaveRecord& record);

// The voice kernels of each set (render_kernels.h). The linked voices and
// the held ones have one way, in render_waves.cpp, for every set.
extern const VoiceKernels PortableVoiceKernels;  // render_waves.cpp
#if PLAYQRT_HAVE_X86_KERNELS
extern const VoiceKernels Avx2VoiceKernels;    // render_waves_avx2.cpp
extern const VoiceKernels Avx512VoiceKernels;  // render_waves_avx512.cpp
#endif

// Makes the last entries of the chunk just rendered (n samples) the
// entries before the next one.
void NextChunk(WaveRecord& record, uint32_t n);

}  // namespace playqrt
