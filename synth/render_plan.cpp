#include "synth/render_plan.h"

#include <algorithm>

#include "synth/voice_mapping.h"

namespace playqrt {
namespace {

void AddVoiceStep(RenderPlan& plan, StepKind kind, int voice, bool recordWraps = false) {
  RenderStep& step = plan.steps[plan.count++];
  step.kind = kind;
  step.count = 1;
  step.voices[0] = static_cast<uint8_t>(voice);
  step.recordWraps = recordWraps;
}

void AddLinkedStep(RenderPlan& plan, const int* members, int size) {
  RenderStep& step = plan.steps[plan.count++];
  step.kind = StepKind::Linked;
  step.count = static_cast<uint8_t>(size);
  for (int k = 0; k < size; ++k) step.voices[k] = static_cast<uint8_t>(members[k]);
  std::sort(step.voices, step.voices + size);
}

// True when every source in use is the one the CQV mapping gives the voice.
bool CqvWired(const Synth& synth) {
  for (int v = 0; v <= synth.LastVoice; ++v) {
    for (uint8_t source : {synth.Voices[v].syncSource, synth.Voices[v].ringSource}) {
      if (HasSource(source) && source != CqvSource(v)) return false;
    }
  }
  return true;
}

// CQV wiring: in each group of three voices (0..2, 3..5, 6..7) every voice's
// only possible source is the previous voice of the group, and the first
// voice's is the last. A group whose voices all have sources is a circle
// and advances sample by sample; in any other, the circle is broken at a
// voice without sources, and the group's voices follow it one by one.
void PlanCqv(const Synth& synth, RenderPlan& plan, const bool* syncedTo) {
  const int used = synth.LastVoice + 1;
  for (int first = 0; first < used; first += 3) {
    const int size = std::min(3, used - first);
    int start = -1;  // a voice of the group without sources
    for (int v = first; v < first + size && start < 0; ++v) {
      if (!HasSources(synth.Voices[v])) start = v;
    }
    if (size == 3 && start < 0) {
      const int members[3] = {first, first + 1, first + 2};
      AddLinkedStep(plan, members, 3);
      continue;
    }
    // In a group cut short by LastVoice the first voice's source is held,
    // so the group can also start at its first voice.
    if (size < 3) start = first;
    for (int k = 0; k < size; ++k) {
      const int v = first + (start - first + k) % size;
      AddVoiceStep(plan, HasSources(synth.Voices[v]) ? StepKind::Sourced : StepKind::Plain, v, syncedTo[v]);
    }
  }
}

// Any other wiring: voices linked by sources in use (a source above
// LastVoice links nothing) advance together; a voice on its own is plain or
// reads only held sources.
void PlanGeneral(const Synth& synth, RenderPlan& plan, const bool* syncedTo) {
  const int used = synth.LastVoice + 1;
  int group[MaxVoices];
  for (int v = 0; v < used; ++v) group[v] = v;
  auto root = [&](int v) {
    while (group[v] != v) v = group[v];
    return v;
  };
  bool readsItself[MaxVoices] = {};
  for (int v = 0; v < used; ++v) {
    for (uint8_t source : {synth.Voices[v].syncSource, synth.Voices[v].ringSource}) {
      if (source < used) group[root(v)] = root(source);
      if (source == v) readsItself[v] = true;
    }
  }
  bool taken[MaxVoices] = {};
  for (int v = 0; v < used; ++v) {
    if (taken[v]) continue;
    int members[MaxVoices];
    int size = 0;
    for (int u = v; u < used; ++u) {
      if (root(u) == root(v)) {
        members[size++] = u;
        taken[u] = true;
      }
    }
    if (size > 1 || readsItself[v]) {
      AddLinkedStep(plan, members, size);
    } else if (HasSources(synth.Voices[v])) {
      AddVoiceStep(plan, StepKind::Sourced, v, syncedTo[v]);
    } else {
      AddVoiceStep(plan, StepKind::Plain, v, syncedTo[v]);
    }
  }
}

}  // namespace

RenderPlan PlanRender(const Synth& synth) {
  RenderPlan plan;
  const int used = synth.LastVoice + 1;
  bool held[MaxVoices] = {};
  bool syncedTo[MaxVoices] = {};
  for (int v = 0; v < used; ++v) {
    const Voice& voice = synth.Voices[v];
    if (HasSource(voice.syncSource)) syncedTo[voice.syncSource] = true;
    for (uint8_t source : {voice.syncSource, voice.ringSource}) {
      if (HasSource(source) && source >= used && !held[source]) {
        held[source] = true;
        AddVoiceStep(plan, StepKind::Hold, source);
      }
    }
  }
  if (CqvWired(synth)) {
    PlanCqv(synth, plan, syncedTo);
  } else {
    PlanGeneral(synth, plan, syncedTo);
  }
  return plan;
}

}  // namespace playqrt
