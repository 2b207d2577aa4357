#include "synth/render_plan.h"

#include <algorithm>

#include "synth/voice_mapping.h"

namespace playqrt {
namespace {

Batch& AddToPlan(BatchPlan& plan, BatchKind kind, const int* members, int size, bool recorded = false) {
  Batch* batch = nullptr;
  for (int b = 0; !batch && kind != BatchKind::CqvGroup && b < plan.count; ++b) {
    Batch& candidate = plan.batches[b];
    if (candidate.kind == kind && candidate.recorded == recorded && candidate.count + size <= MaxBatch) {
      batch = &candidate;
    }
  }
  if (!batch) {
    batch = &plan.batches[plan.count++];
    batch->kind = kind;
    batch->recorded = recorded;
  }
  for (int k = 0; k < size; ++k) batch->voices[batch->count++] = static_cast<uint8_t>(members[k]);
  return *batch;
}

bool HasSources(const Voice& voice) { return HasSource(voice.syncSource) || HasSource(voice.ringSource); }

// True when every source in use is the one the CQV mapping gives the voice.
bool CqvWired(const Synth& synth) {
  for (int v = 0; v <= synth.LastVoice; ++v) {
    for (uint8_t source : {synth.Voices[v].syncSource, synth.Voices[v].ringSource}) {
      if (HasSource(source) && source != CqvSource(v)) return false;
    }
  }
  return true;
}

// CQV wiring: each group of three voices (0..2, 3..5, 6..7) in use becomes
// one batch if any of its voices has a source; the other voices go into
// plain batches. The voices of such a group that have no source of their
// own run in recorded plain batches, before the groups: a plain loop is
// much cheaper than the group's, which then only reads them.
BatchPlan PlanCqvBatches(const Synth& synth) {
  BatchPlan plan;
  const int last = synth.LastVoice;
  bool linked[3] = {};
  for (int first = 0, g = 0; first <= last; first += 3, ++g) {
    const int end = std::min(first + 3, last + 1);
    for (int v = first; v < end; ++v) linked[g] = linked[g] || HasSources(synth.Voices[v]);
    for (int v = first; v < end; ++v) {
      if (!HasSources(synth.Voices[v])) AddToPlan(plan, BatchKind::Plain, &v, 1, linked[g]);
    }
  }
  for (int first = 0, g = 0; first <= last; first += 3, ++g) {
    if (!linked[g]) continue;
    const int end = std::min(first + 3, last + 1);
    int members[3];
    uint8_t elsewhere = 0;
    for (int v = first; v < end; ++v) {
      members[v - first] = v;
      if (!HasSources(synth.Voices[v])) elsewhere |= static_cast<uint8_t>(1 << (v - first));
    }
    AddToPlan(plan, BatchKind::CqvGroup, members, end - first).elsewhere = elsewhere;
  }
  return plan;
}

}  // namespace

// Groups the voices in use into sets linked by sources (a source above
// LastVoice is not advanced and links nothing), then packs whole sets into
// batches of at most MaxBatch voices; a larger set is a batch of its own.
BatchPlan PlanBatches(const Synth& synth) {
  if (CqvWired(synth)) return PlanCqvBatches(synth);
  const int used = synth.LastVoice + 1;
  int group[MaxVoices];
  for (int v = 0; v < used; ++v) group[v] = v;
  auto root = [&](int v) {
    while (group[v] != v) v = group[v];
    return v;
  };
  for (int v = 0; v < used; ++v) {
    for (uint8_t source : {synth.Voices[v].syncSource, synth.Voices[v].ringSource}) {
      if (source < used) group[root(v)] = root(source);
    }
  }
  BatchPlan plan;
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
    const bool linked = size > 1 || HasSources(synth.Voices[v]);
    AddToPlan(plan, linked ? BatchKind::Linked : BatchKind::Plain, members, size);
  }
  for (int b = 0; b < plan.count; ++b) {
    std::sort(plan.batches[b].voices, plan.batches[b].voices + plan.batches[b].count);
  }
  return plan;
}

}  // namespace playqrt
