#pragma once

// The first half of RenderFrames: advancing the oscillators. The steps of
// a RenderPlan run through a chunk of a run one after the other and record,
// for every voice and sample, the wave sample (before smoothing) and the
// wrap; the mixer (render_mix.h) makes the output samples from the wave
// samples afterwards.

#include <cstdint>

#include "synth/render_plan.h"
#include "synth/synth.h"

namespace playqrt {

struct WaveRecord {
  static constexpr uint32_t ChunkSamples = 512;
  // wave[k][v]: voice v's wave sample after sample k - 1 of the chunk; row
  // 0 holds it as it stood before the chunk. Eight voices to a row, so that
  // the mixer reads a sample of every voice at once.
  alignas(64) uint8_t wave[ChunkSamples + 1][MaxVoices];
  // wrapped[v][k] likewise, for the voices that are read as sync sources.
  uint8_t wrapped[MaxVoices][ChunkSamples + 1];
};

// Row 0 from the voices as they stand.
void StartWaveRecord(const Synth& synth, WaveRecord& record);

// Advances the voices in use by n samples (1..ChunkSamples) and records
// rows 1..n of each (and of the held voices).
void RenderWaves(Synth& synth, const RenderPlan& plan, uint32_t n, WaveRecord& record);

// Makes row n, the end of the chunk just rendered, row 0 of the next one.
void NextChunk(WaveRecord& record, uint32_t n);

}  // namespace playqrt
