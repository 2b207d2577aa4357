#include "synth/render_waves.h"

#include <algorithm>
#include <cstring>

namespace playqrt {
namespace {

// The sample (0..n-1) in which a voice without sources first wraps, or n.
uint32_t FirstWrap(uint32_t phase, uint32_t increment, uint32_t lastPhaseByte, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) {
    phase += increment;
    const uint32_t p = (phase >> 16) & 0xFF;
    if (lastPhaseByte & ~p & 0x80) return k;
    lastPhaseByte = p;
  }
  return n;
}

uint8_t PulseWidthOf(const Synth& synth, const uint16_t* warpColumn) {
  return static_cast<uint8_t>((warpColumn - synth.Tables.WarpColumn(0)) / 256);
}

// A voice without sources. Nothing resets its phase, so its wraps can be
// found ahead, and only the first one in the run matters: it latches the
// pulse width, which then stays. The samples are rendered in two spans,
// before and after it, with no per-sample wrap test unless another voice
// reads the wraps; the running state of the last sample is worked out from
// the final phase.
template <bool Noise, bool RecordWraps>
void RenderPlain(Synth& synth, int v, uint32_t n, WaveRecord& record) {
  Voice& x = synth.Voices[v];
  const uint8_t* wave = synth.WaveTable[x.wave & 1].data();
  const uint8_t* noise = synth.Tables.NoiseTable.data();
  const uint16_t* active = synth.Tables.WarpColumn(x.activePulseWidth);
  const uint16_t* pending = synth.Tables.WarpColumn(x.pulseWidth);
  const uint32_t increment = x.increment;
  const uint32_t latchAt = active == pending ? n : FirstWrap(x.phase, increment, x.lastPhaseByte, n);
  uint8_t* samples = record.Samples(v);
  uint8_t* wraps = record.Wraps(v);
  uint32_t phase = x.phase;
  uint32_t last = x.lastPhaseByte;
  auto span = [&](const uint16_t* warp, uint32_t count) {
#pragma GCC unroll 4
    for (uint32_t k = 0; k < count; ++k) {
      phase += increment;
      const uint32_t p = (phase >> 16) & 0xFF;
      const uint32_t position = Noise ? noise[phase >> 20] : p;
      *samples++ = wave[warp[position]];
      if constexpr (RecordWraps) {
        *wraps++ = static_cast<uint8_t>((last & ~p) >> 7);
        last = p;
      }
    }
  };
  span(active, latchAt);
  span(pending, n - latchAt);

  const uint32_t before = n > 1 ? ((phase - increment) >> 16) & 0xFF : x.lastPhaseByte;
  x.phase = phase;
  x.lastPhaseByte = static_cast<uint8_t>(phase >> 16);
  x.wrapped = static_cast<uint8_t>((before & ~x.lastPhaseByte) >> 7);
  x.waveSample = samples[-1];
  if (latchAt < n) x.activePulseWidth = x.pulseWidth;
}

// A voice whose sources are recorded. It reads a source with a lower index
// at the same sample, one with a higher index a sample late: entry k or
// k - 1 of the source's row for its sample k.
//
// Its wraps depend on its sources, so they are found sample by sample, but
// only as long as they matter: until the first one latches the pulse width
// (if it changes), and throughout if another voice syncs to this one. The
// last sample of the run is always done in full, for the running state.
template <bool Ring, bool Sync, bool Noise, bool RecordWraps>
void RenderSourced(Synth& synth, int v, uint32_t n, WaveRecord& record) {
  Voice& x = synth.Voices[v];
  const uint8_t* wave = synth.WaveTable[x.wave & 1].data();
  const uint8_t* noise = synth.Tables.NoiseTable.data();
  const uint16_t* warp = synth.Tables.WarpColumn(x.activePulseWidth);
  const uint16_t* const pending = synth.Tables.WarpColumn(x.pulseWidth);
  const uint32_t increment = x.increment;
  const uint8_t* ringSamples = Ring ? record.Samples(x.ringSource) - (x.ringSource > v) : nullptr;
  const uint8_t* syncWraps = Sync ? record.Wraps(x.syncSource) - (x.syncSource > v) : nullptr;
  uint8_t* samples = record.Samples(v);
  uint8_t* wraps = record.Wraps(v);
  uint32_t phase = x.phase;
  uint32_t last = x.lastPhaseByte;
  uint32_t wrap = 0;

  // One sample; with Wraps its wrap is found, latched and recorded.
  auto sample = [&]<bool Wraps>() __attribute__((always_inline)) {
    phase += increment;
    uint32_t p = (phase >> 16) & 0xFF;
    if constexpr (Wraps) {
      // Bit 7 of the phase byte falling from 1 to 0 is a wrap; the pulse
      // width written since the last one takes effect now.
      wrap = (last & ~p) >> 7;
      warp = wrap ? pending : warp;
      if constexpr (RecordWraps) *wraps++ = static_cast<uint8_t>(wrap);
    }
    if constexpr (Ring) p = (p & 0x7F) | (*ringSamples++ & 0x80);
    if constexpr (Sync) {
      // A wrap of the sync source resets the phase: all ones keeps it,
      // zero clears it, without a branch that would miss at every wrap.
      const uint32_t keep = *syncWraps++ - 1u;
      phase &= keep;
      p &= keep;
    }
    last = p;
    const uint32_t position = Noise ? noise[phase >> 20] : p;
    *samples++ = wave[warp[position]];
  };

  uint32_t k = 0;
  if constexpr (!RecordWraps) {
    // Until the first wrap, if it changes the pulse width.
    if (warp != pending) {
      while (k < n - 1) {
        ++k;
        sample.template operator()<true>();
        if (wrap) break;
      }
    }
#pragma GCC unroll 4
    for (; k < n - 1; ++k) sample.template operator()<false>();
  } else {
#pragma GCC unroll 4
    for (; k < n - 1; ++k) sample.template operator()<true>();
  }
  sample.template operator()<true>();

  x.phase = phase;
  x.lastPhaseByte = static_cast<uint8_t>(last);
  x.waveSample = samples[-1];
  x.wrapped = static_cast<uint8_t>(wrap);
  x.activePulseWidth = PulseWidthOf(synth, warp);
}

// Voices that read each other: sample by sample, in index order, every
// source read from the record as it stands at that moment (the voice's own
// wrap of this sample included, its own wave sample of the previous one).
void RenderLinked(Synth& synth, const RenderStep& step, uint32_t n, WaveRecord& record) {
  struct Lane {
    uint32_t phase;
    uint32_t last;
    const uint16_t* warp;
  };
  Lane lanes[MaxVoices];
  for (int l = 0; l < step.count; ++l) {
    const Voice& x = synth.Voices[step.voices[l]];
    lanes[l] = {x.phase, x.lastPhaseByte, synth.Tables.WarpColumn(x.activePulseWidth)};
  }
  const uint8_t* noise = synth.Tables.NoiseTable.data();
  for (ptrdiff_t k = 0; k < static_cast<ptrdiff_t>(n); ++k) {
    for (int l = 0; l < step.count; ++l) {
      const int v = step.voices[l];
      const Voice& x = synth.Voices[v];
      Lane& a = lanes[l];
      a.phase += x.increment;
      uint32_t p = (a.phase >> 16) & 0xFF;
      const uint32_t wrap = (a.last & ~p) >> 7;
      if (wrap) a.warp = synth.Tables.WarpColumn(x.pulseWidth);
      record.Wraps(v)[k] = static_cast<uint8_t>(wrap);
      if (HasSource(x.ringSource)) {
        const uint8_t source = record.Samples(x.ringSource)[x.ringSource < v ? k : k - 1];  // k - 1: entry -1 at k = 0
        p = (p & 0x7F) | (source & 0x80);
      }
      if (HasSource(x.syncSource) && record.Wraps(x.syncSource)[x.syncSource <= v ? k : k - 1]) {
        a.phase = 0;
        p = 0;
      }
      a.last = p;
      const uint32_t position = x.noise ? noise[a.phase >> 20] : p;
      record.Samples(v)[k] = synth.WaveTable[x.wave & 1][a.warp[position]];
    }
  }
  for (int l = 0; l < step.count; ++l) {
    const int v = step.voices[l];
    Voice& x = synth.Voices[v];
    x.phase = lanes[l].phase;
    x.lastPhaseByte = static_cast<uint8_t>(lanes[l].last);
    x.waveSample = record.Samples(v)[n - 1];
    x.wrapped = record.Wraps(v)[n - 1];
    x.activePulseWidth = PulseWidthOf(synth, lanes[l].warp);
  }
}

// A voice above LastVoice is never advanced: as a source it stays as it is.
void RenderHold(const Synth& synth, int v, uint32_t n, WaveRecord& record) {
  std::fill_n(record.Samples(v), n, synth.Voices[v].waveSample);
  std::fill_n(record.Wraps(v), n, synth.Voices[v].wrapped);
}

// The portable kernels: a voice without sources or with them.
struct PortableVoice {
  template <bool Ring, bool Sync, bool Noise, bool RecordWraps>
  static void Run(Synth& synth, int v, uint32_t n, WaveRecord& record) {
    if constexpr (Ring || Sync) RenderSourced<Ring, Sync, Noise, RecordWraps>(synth, v, n, record);
    else RenderPlain<Noise, RecordWraps>(synth, v, n, record);
  }
};

}  // namespace

void StartWaveRecord(const Synth& synth, WaveRecord& record) {
  record.slotChecked[0] = record.slotChecked[1] = false;
  for (int v = 0; v < MaxVoices; ++v) {
    record.Samples(v)[-1] = synth.Voices[v].waveSample;
    record.Wraps(v)[-1] = synth.Voices[v].wrapped;
  }
}

constinit const VoiceKernels PortableVoiceKernels = MakeVoiceKernels<PortableVoice>();

void RenderWaves(Synth& synth, const RenderPlan& plan, uint32_t n, WaveRecord& record) {
  const VoiceKernels& kernels = *synth.Kernels->voice;
  for (int s = 0; s < plan.count; ++s) {
    const RenderStep& step = plan.steps[s];
    const int v = step.voices[0];
    switch (step.kind) {
      case StepKind::Plain:
      case StepKind::Sourced: {
        const Voice& x = synth.Voices[v];
        kernels[VoiceKernelIndex(HasSource(x.ringSource), HasSource(x.syncSource), x.noise != 0, step.recordWraps)](
            synth, v, n, record);
        break;
      }
      case StepKind::Linked: RenderLinked(synth, step, n, record); break;
      case StepKind::Hold: RenderHold(synth, v, n, record); break;
    }
  }
}

void NextChunk(WaveRecord& record, uint32_t n) {
  for (int v = 0; v < MaxVoices; ++v) {
    record.Samples(v)[-1] = record.Samples(v)[n - 1];
    record.Wraps(v)[-1] = record.Wraps(v)[n - 1];
  }
}

}  // namespace playqrt
