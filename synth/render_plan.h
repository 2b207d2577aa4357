#pragma once

// How RenderFrames works through the voices in use for one run: the steps
// that advance them, in an order in which every voice finds what it reads
// of its sources already recorded.
//
// Why that gives exactly the per-sample result: a voice depends on another
// only through its sync and ring sources, which it reads as they stand at
// that moment: advanced in this sample if the source has a lower index (or
// is the voice itself, for the wrap), still at the previous sample
// otherwise. The render steps record every voice's wave sample and wrap
// for every sample of the run, so a voice whose sources are recorded can be
// advanced through the whole run on its own, reading each source at the
// sample it needs. Only voices that are each other's sources, directly or
// in a circle, must advance together, sample by sample. Smoothing, volume
// and the stereo shifts use nothing but the voice's own wave samples: the
// mixer does them for all voices after the steps.

#include <cstdint>

#include "synth/synth.h"

namespace playqrt {

inline bool HasSource(uint8_t source) { return source < MaxVoices; }
inline bool HasSources(const Voice& voice) { return HasSource(voice.syncSource) || HasSource(voice.ringSource); }

enum class StepKind : uint8_t {
  // One voice without sources: its phase alone decides its wave samples.
  Plain,
  // One voice whose sources were recorded by earlier steps (or are held).
  Sourced,
  // Voices that read each other in a circle (or themselves): advanced
  // together, sample by sample, in index order.
  Linked,
  // A source above LastVoice: never advanced, recorded as it stands.
  Hold,
};

struct RenderStep {
  StepKind kind = StepKind::Plain;
  uint8_t count = 1;               // voices in the step
  uint8_t voices[MaxVoices] = {};  // ascending
  bool recordWraps = false;        // Plain, Sourced: another voice syncs to it
};

struct RenderPlan {
  int count = 0;
  // One step per voice in use at most, plus a hold for each voice above.
  RenderStep steps[2 * MaxVoices];
};

// The steps for the voices' current sources, in the order they must run.
// Every voice in use is advanced by exactly one step.
RenderPlan PlanRender(const Synth& synth);

}  // namespace playqrt
