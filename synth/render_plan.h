#pragma once

// How RenderFrames splits the voices in use into batches that it can
// render separately, each in its own loop.
//
// Why that gives exactly the per-sample result: a voice only depends on
// another through its sync or ring source, which it reads as that voice
// stands at the moment: advanced in this sample if it has a lower index,
// still at the previous sample if it has a higher one. Voices that are not
// linked that way (directly or through others) do not influence each other
// at all, so they may be advanced in separate loops, as long as the voices
// of one batch advance sample by sample in index order. A small batch keeps
// most of its state in registers, and voices without sources go into
// batches of tone voices or of noise voices, whose loop has neither the
// ring and sync steps nor any test.

#include <cstdint>

#include "synth/synth.h"

namespace playqrt {

inline constexpr int MaxBatch = 4;

inline bool HasSource(uint8_t source) { return source < MaxVoices; }

// Tone / Noise: voices without sources, all tone or all noise voices.
// Linked: voices linked by sources, in any wiring. CqvGroup: one group of
// the CQV mapping (voices 0..2, 3..5 or 6..7 as far as in use), in which
// each voice's only possible source is the previous voice of the group and
// the first voice's is the third.
enum class BatchKind { Tone, Noise, Linked, CqvGroup };

struct Batch {
  int count = 0;
  BatchKind kind = BatchKind::Tone;
  uint8_t voices[MaxVoices] = {};  // ascending
};

struct BatchPlan {
  int count = 0;
  Batch batches[MaxVoices];
};

// The batches for the voices' current sources. Every voice in use is in
// exactly one batch.
BatchPlan PlanBatches(const Synth& synth);

}  // namespace playqrt
