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
// most of its state in registers, and voices without sources go into plain
// batches, whose loop has no ring or sync step and no wrap test.

#include <cstdint>

#include "synth/synth.h"

namespace playqrt {

inline constexpr int MaxBatch = 4;

inline bool HasSource(uint8_t source) { return source < MaxVoices; }

// Plain: voices without sources. Linked: voices linked by sources, in any wiring. CqvGroup: one group of
// the CQV mapping (voices 0..2, 3..5 or 6..7 as far as in use), in which
// each voice's only possible source is the previous voice of the group and
// the first voice's is the third.
enum class BatchKind { Plain, Linked, CqvGroup };

struct Batch {
  int count = 0;
  BatchKind kind = BatchKind::Plain;
  uint8_t voices[MaxVoices] = {};  // ascending
  // Plain: the batch's voices are sources within a CqvGroup batch,
  // so their wave sample and wrap are recorded for every sample.
  bool recorded = false;
  // CqvGroup: the lanes (bit l for voices[l]) that have no source of their
  // own; a recorded batch renders them first, and the group reads them.
  uint8_t elsewhere = 0;
};

struct BatchPlan {
  int count = 0;
  Batch batches[MaxVoices];
};

// The batches for the voices' current sources, in the order they must run.
// Every voice in use is advanced by exactly one batch.
BatchPlan PlanBatches(const Synth& synth);

}  // namespace playqrt
