#include "synth/render_frames.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "synth/render_plan.h"
#include "synth/voice_mapping.h"

namespace playqrt {
namespace {

// The batches of render_plan.h run through chunks of a run, adding their
// shares into a mix buffer of this many samples.
constexpr uint32_t ChunkSamples = 512;

struct Scratch {
  uint64_t mix[ChunkSamples];
  // What recorded batches leave for the CQV groups, per voice: entry 0 as
  // the voice stood before the chunk, entry k + 1 after its sample k.
  uint8_t waveSample[MaxVoices][ChunkSamples + 1];
  uint8_t wrapped[MaxVoices][ChunkSamples + 1];
};

// A voice's fields, unpacked for the loop. The registers are fixed for the
// run; the running state is written back to the Voice after each chunk.
struct Lane {
  uint32_t phase;
  uint32_t increment;
  int32_t output;
  uint32_t lastPhaseByte;
  uint32_t waveSample;
  uint32_t wrapped;
  const uint16_t* warp;         // the warp column of activePulseWidth
  const uint16_t* pendingWarp;  // the warp column of pulseWidth, latched at a wrap
  const uint8_t* wave;
  int32_t smoothing;    // smoothing + 1
  const uint64_t* mix;  // the voice's share of both channels, by output
  uint32_t keepMask;    // 0x7F with a ring source (bit 7 comes from it), else 0xFF
  uint32_t syncSlot;    // where the loop finds the sources (see SourceSlots)
  uint32_t ringSlot;
  bool sourced;         // has a sync or ring source
  bool noise;
};

// A voice adds floor(volume * (output - 128) / 2^shift) to each channel.
// Only the low 16 bits of each channel's sum are kept, so both shares go
// into one 64-bit word as 16-bit values 32 bits apart: summing eight such
// words leaves the left sum modulo 2^16 in bits 0..15 and the right one in
// bits 32..47, and the loop does one load and one add per voice.
// The table is rebuilt whenever a voice's volume changes, which songs do in
// most frames, so it is written to vectorise: s fits 16 bits, and an
// arithmetic shift of a 16-bit value by 16 gives the same 0 or -1 as one of
// a 32-bit value.
const uint64_t* MixTable(Synth::MixCache& cache, const Voice& v) {
  const uint32_t key = v.volume | (v.leftShift << 8) | (v.rightShift << 16);
  if (cache.key != key) {
    cache.key = key;
    const int leftShift = std::min<int>(v.leftShift, 15);
    const int rightShift = std::min<int>(v.rightShift, 15);
    for (int output = 0; output < 256; ++output) {
      const int16_t s = static_cast<int16_t>(v.volume * (output - 128));
      const uint16_t left = static_cast<uint16_t>(s >> leftShift);
      const uint16_t right = static_cast<uint16_t>(s >> rightShift);
      cache.contribution[output] = uint64_t{left} | (uint64_t{right} << 32);
    }
  }
  return cache.contribution.data();
}

// One step of the smoothing filter: output moves smoothing / 256 of the
// way to the wave sample, rounded down (an arithmetic shift). Without
// smoothing (256) it simply takes the sample; that case is tested for
// because it saves the multiply chain, and it stays the same for a run.
inline int32_t Smooth(int32_t output, uint32_t sample, int32_t smoothing) {
  if (__builtin_expect(smoothing == 256, 0)) {
    asm("" : "+r"(sample));  // keep this a branch: a select would wait for the multiply
    return static_cast<int32_t>(sample);
  }
  return output + ((static_cast<int32_t>(sample) - output) * smoothing >> 8);
}

// The slots a linked batch of B voices reads its sources from: 0..B-1 are
// its own lanes (kept current by the loop), B + v holds voice v as it stands
// (a voice above LastVoice, never advanced), and B + MaxVoices is a voice
// that never wraps with wave sample 0, for no source at all.
template <int B>
struct SourceSlots {
  static constexpr uint32_t None = B + MaxVoices;
  uint32_t waveSample[B + MaxVoices + 1];
  uint32_t wrapped[B + MaxVoices + 1];
};

template <int B>
uint32_t SlotOf(uint8_t source, const Batch& batch) {
  if (!HasSource(source)) return SourceSlots<B>::None;
  for (int l = 0; l < B; ++l) {
    if (batch.voices[l] == source) return static_cast<uint32_t>(l);
  }
  return B + source;
}

template <int B>
void LoadLanes(Synth& synth, const Batch& batch, Lane* lanes) {
  for (int l = 0; l < B; ++l) {
    const Voice& v = synth.Voices[batch.voices[l]];
    lanes[l] = Lane{
        .phase = v.phase,
        .increment = v.increment,
        .output = v.output,
        .lastPhaseByte = v.lastPhaseByte,
        .waveSample = v.waveSample,
        .wrapped = v.wrapped,
        .warp = synth.Tables.WarpColumn(v.activePulseWidth),
        .pendingWarp = synth.Tables.WarpColumn(v.pulseWidth),
        .wave = synth.WaveTable[v.wave & 1].data(),
        .smoothing = v.smoothing + 1,
        .mix = MixTable(synth.MixCaches[batch.voices[l]], v),
        .keepMask = HasSource(v.ringSource) ? 0x7Fu : 0xFFu,
        .syncSlot = SlotOf<B>(v.syncSource, batch),
        .ringSlot = SlotOf<B>(v.ringSource, batch),
        .sourced = HasSource(v.syncSource) || HasSource(v.ringSource),
        .noise = v.noise != 0,
    };
  }
}

// Writes the running state back, except for the lanes in `skip` (bit l).
template <int B>
void StoreLanes(Synth& synth, const Batch& batch, const Lane* lanes, unsigned skip = 0) {
  for (int l = 0; l < B; ++l) {
    if ((skip >> l) & 1) continue;
    const Lane& lane = lanes[l];
    Voice& v = synth.Voices[batch.voices[l]];
    v.phase = lane.phase;
    v.output = static_cast<uint8_t>(lane.output);
    v.lastPhaseByte = static_cast<uint8_t>(lane.lastPhaseByte);
    v.waveSample = static_cast<uint8_t>(lane.waveSample);
    v.wrapped = static_cast<uint8_t>(lane.wrapped);
    v.activePulseWidth = static_cast<uint8_t>((lane.warp - synth.Tables.WarpColumn(0)) / 256);
  }
}

// Advances the B voices of a linked batch by n samples, adding their shares
// to mix[0..n-1]: every step of the per-sample definition, sources included.
template <int B>
[[gnu::noinline]] void RenderLinkedBatch(Synth& synth, const Batch& batch, uint32_t n, Scratch& scratch) {
  uint64_t* mix = scratch.mix;
  Lane lanes[B];
  LoadLanes<B>(synth, batch, lanes);
  SourceSlots<B> slots;
  for (int l = 0; l < B; ++l) {
    slots.waveSample[l] = lanes[l].waveSample;
    slots.wrapped[l] = lanes[l].wrapped;
  }
  for (int v = 0; v < MaxVoices; ++v) {
    slots.waveSample[B + v] = synth.Voices[v].waveSample;
    slots.wrapped[B + v] = synth.Voices[v].wrapped;
  }
  slots.waveSample[slots.None] = 0;
  slots.wrapped[slots.None] = 0;
  const uint8_t* noiseTable = synth.Tables.NoiseTable.data();

  for (uint32_t k = 0; k < n; ++k) {
    uint64_t sum = mix[k];
#pragma GCC unroll 8
    for (int l = 0; l < B; ++l) {
      Lane& a = lanes[l];
      a.phase += a.increment;
      uint32_t p = (a.phase >> 16) & 0xFF;
      // Bit 7 of the phase byte falling from 1 to 0 is a wrap; the pulse
      // width written since the last one takes effect now.
      const uint32_t wrap = (a.lastPhaseByte & ~p) >> 7;
      a.warp = wrap ? a.pendingWarp : a.warp;
      slots.wrapped[l] = wrap;
      if (a.sourced) {
        p = (p & a.keepMask) | (slots.waveSample[a.ringSlot] & 0x80);
        // A wrap of the sync source resets the phase: all ones keeps it,
        // zero clears it, without a branch that would miss at every wrap.
        const uint32_t keep = slots.wrapped[a.syncSlot] - 1;
        a.phase &= keep;
        p &= keep;
      }
      a.lastPhaseByte = p;
      const uint32_t position = a.noise ? noiseTable[a.phase >> 20] : p;
      const uint32_t sample = a.wave[a.warp[position]];
      slots.waveSample[l] = sample;
      // An arithmetic shift: the floor division the smoothing needs.
      a.output = Smooth(a.output, sample, a.smoothing);
      sum += a.mix[a.output];
    }
    mix[k] = sum;
  }

  for (int l = 0; l < B; ++l) {
    lanes[l].waveSample = slots.waveSample[l];
    lanes[l].wrapped = slots.wrapped[l];
  }
  StoreLanes<B>(synth, batch, lanes);
}

// A CQV group: voices first, first + 1, first + 2 (as many as are in use),
// where each voice's only possible source is the previous voice of the
// group, and the first voice's is the group's third (a sample later). With
// that wiring fixed, the sources' wave samples and wraps stay in registers.
// The lanes in Elsewhere (bit l) have no source of their own and were
// rendered by a recorded batch; the loop only reads what it recorded.
template <int Size, unsigned Elsewhere>
[[gnu::noinline]] void RenderCqvGroup(Synth& synth, const Batch& batch, uint32_t n, Scratch& scratch) {
  uint64_t* mix = scratch.mix;
  Lane lanes[Size];
  LoadLanes<Size>(synth, batch, lanes);
  const uint8_t* recordedWaveSample[Size];
  const uint8_t* recordedWrapped[Size];
  bool usesRing[Size];  // bit 7 of the phase byte comes from the source
  bool usesSync[Size];  // the source's wrap resets the phase
  uint32_t waveSample[Size];
  uint32_t wrapped[Size];
  for (int l = 0; l < Size; ++l) {
    const Voice& v = synth.Voices[batch.voices[l]];
    usesRing[l] = HasSource(v.ringSource);
    usesSync[l] = HasSource(v.syncSource);
    waveSample[l] = lanes[l].waveSample;
    wrapped[l] = lanes[l].wrapped;
    recordedWaveSample[l] = scratch.waveSample[batch.voices[l]] + 1;
    recordedWrapped[l] = scratch.wrapped[batch.voices[l]] + 1;
    if ((Elsewhere >> l) & 1) {  // already advanced: start from the record
      waveSample[l] = recordedWaveSample[l][-1];
      wrapped[l] = recordedWrapped[l][-1];
    }
  }
  // The first voice's source when the group is cut short by LastVoice: a
  // voice that is not advanced, read as it stands.
  uint32_t outsideWaveSample = 0;
  uint32_t outsideWrapped = 0;
  if (const uint8_t outside = CqvSource(batch.voices[0]); Size < 3 && HasSource(outside)) {
    outsideWaveSample = synth.Voices[outside].waveSample;
    outsideWrapped = synth.Voices[outside].wrapped;
  }
  const uint8_t* noiseTable = synth.Tables.NoiseTable.data();

  for (uint32_t k = 0; k < n; ++k) {
    uint64_t sum = mix[k];
#pragma GCC unroll 3
    for (int l = 0; l < Size; ++l) {
      if ((Elsewhere >> l) & 1) {
        waveSample[l] = recordedWaveSample[l][k];
        wrapped[l] = recordedWrapped[l][k];
        continue;
      }
      Lane& a = lanes[l];
      a.phase += a.increment;
      uint32_t p = (a.phase >> 16) & 0xFF;
      const uint32_t wrap = (a.lastPhaseByte & ~p) >> 7;
      a.warp = wrap ? a.pendingWarp : a.warp;
      wrapped[l] = wrap;
      // Lane 0 reads the third lane before it is advanced in this sample.
      const int source = l > 0 ? l - 1 : Size - 1;
      const uint32_t sourceWaveSample = l > 0 || Size == 3 ? waveSample[source] : outsideWaveSample;
      const uint32_t sourceWrapped = l > 0 || Size == 3 ? wrapped[source] : outsideWrapped;
      // Tests rather than masks: a mask would chain every voice to its
      // source through the data, and the loop would wait on that chain.
      if (usesRing[l]) p = (p & 0x7F) | (sourceWaveSample & 0x80);
      if (usesSync[l]) {
        const uint32_t keep = sourceWrapped - 1;
        a.phase &= keep;
        p &= keep;
      }
      a.lastPhaseByte = p;
      const uint32_t position = a.noise ? noiseTable[a.phase >> 20] : p;
      const uint32_t sample = a.wave[a.warp[position]];
      waveSample[l] = sample;
      a.output = Smooth(a.output, sample, a.smoothing);
      sum += a.mix[a.output];
    }
    mix[k] = sum;
  }

  for (int l = 0; l < Size; ++l) {
    lanes[l].waveSample = waveSample[l];
    lanes[l].wrapped = wrapped[l];
  }
  StoreLanes<Size>(synth, batch, lanes, Elsewhere);
}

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

// Where a recorded batch writes each lane's wave samples and wraps.
struct Recording {
  uint8_t* waveSample;
  uint8_t* wrapped;
};

// Samples [begin, end) of a plain batch, in which no voice changes its warp
// column: only phase, wave, smoothing and mix are left per sample (and the
// record, for a recorded batch).
template <int B, bool Record>
void RenderPlainSpan(Lane* lanes, const Recording* records, const uint8_t* noiseTable, uint32_t begin, uint32_t end,
                     uint64_t* mix) {
  for (uint32_t k = begin; k < end; ++k) {
    uint64_t sum = mix[k];
#pragma GCC unroll 8
    for (int l = 0; l < B; ++l) {
      Lane& a = lanes[l];
      a.phase += a.increment;
      const uint32_t p = (a.phase >> 16) & 0xFF;
      const uint32_t position = a.noise ? noiseTable[a.phase >> 20] : p;
      const uint32_t sample = a.wave[a.warp[position]];
      if constexpr (Record) {
        records[l].waveSample[k + 1] = static_cast<uint8_t>(sample);
        records[l].wrapped[k + 1] = static_cast<uint8_t>((a.lastPhaseByte & ~p) >> 7);
        a.lastPhaseByte = p;
      }
      a.output = Smooth(a.output, sample, a.smoothing);
      sum += a.mix[a.output];
    }
    mix[k] = sum;
  }
}

// Advances the B voices of a plain batch (voices without sources) by n
// samples, adding their shares to mix[0..n-1]; a recorded batch also
// records each sample's wave sample and wrap for the CQV groups.
//
// Without sources nothing resets a phase, so each voice's wraps can be
// found ahead, and only the first one in the run matters: it latches the
// pulse width, which then stays for the run. The samples are rendered in
// spans between those first wraps, with no per-sample wrap test, and the
// running state of the last sample is worked out from the final phase.
template <int B, bool Record>
[[gnu::noinline]] void RenderPlainBatch(Synth& synth, const Batch& batch, uint32_t n, Scratch& scratch) {
  if (n == 0) return;
  Lane lanes[B];
  LoadLanes<B>(synth, batch, lanes);
  const uint8_t* noiseTable = synth.Tables.NoiseTable.data();
  uint32_t latchAt[B];
  uint32_t loadedPhaseByte[B];
  Recording records[B];
  for (int l = 0; l < B; ++l) {
    const Lane& a = lanes[l];
    latchAt[l] = a.warp == a.pendingWarp ? n : FirstWrap(a.phase, a.increment, a.lastPhaseByte, n);
    loadedPhaseByte[l] = a.lastPhaseByte;
    records[l] = {scratch.waveSample[batch.voices[l]], scratch.wrapped[batch.voices[l]]};
    if constexpr (Record) {
      records[l].waveSample[0] = static_cast<uint8_t>(a.waveSample);
      records[l].wrapped[0] = static_cast<uint8_t>(a.wrapped);
    }
  }

  for (uint32_t begin = 0; begin < n;) {
    uint32_t end = n;
    for (int l = 0; l < B; ++l) {
      if (latchAt[l] <= begin) lanes[l].warp = lanes[l].pendingWarp;
      else end = std::min(end, latchAt[l]);
    }
    RenderPlainSpan<B, Record>(lanes, records, noiseTable, begin, end, scratch.mix);
    begin = end;
  }

  for (int l = 0; l < B; ++l) {
    Lane& a = lanes[l];
    const uint32_t before = n > 1 ? ((a.phase - a.increment) >> 16) & 0xFF : loadedPhaseByte[l];
    a.lastPhaseByte = (a.phase >> 16) & 0xFF;
    a.wrapped = (before & ~a.lastPhaseByte) >> 7;
    const uint32_t position = a.noise ? noiseTable[a.phase >> 20] : a.lastPhaseByte;
    a.waveSample = a.wave[a.warp[position]];
  }
  StoreLanes<B>(synth, batch, lanes);
}

template <int Size>
void RenderCqvGroupOf(Synth& synth, const Batch& batch, uint32_t n, Scratch& scratch) {
  // Not every lane can be elsewhere: then the group would have no source.
  switch (batch.elsewhere) {
    case 0: return RenderCqvGroup<Size, 0>(synth, batch, n, scratch);
    case 1: return RenderCqvGroup<Size, 1>(synth, batch, n, scratch);
    case 2: return RenderCqvGroup<Size, 2>(synth, batch, n, scratch);
    case 3: return RenderCqvGroup<Size, 3>(synth, batch, n, scratch);
    case 4: return RenderCqvGroup<Size, 4>(synth, batch, n, scratch);
    case 5: return RenderCqvGroup<Size, 5>(synth, batch, n, scratch);
    default: return RenderCqvGroup<Size, 6>(synth, batch, n, scratch);
  }
}

template <int B>
void RenderBatch(Synth& synth, const Batch& batch, uint32_t n, Scratch& scratch) {
  switch (batch.kind) {
    case BatchKind::Plain:
      if (batch.recorded) return RenderPlainBatch<B, true>(synth, batch, n, scratch);
      return RenderPlainBatch<B, false>(synth, batch, n, scratch);
    case BatchKind::Linked: return RenderLinkedBatch<B>(synth, batch, n, scratch);
    case BatchKind::CqvGroup:
      if constexpr (B <= 3) return RenderCqvGroupOf<B>(synth, batch, n, scratch);
      break;
  }
}

void RenderBatchOf(Synth& synth, const Batch& batch, uint32_t n, Scratch& scratch) {
  switch (batch.count) {
    case 1: return RenderBatch<1>(synth, batch, n, scratch);
    case 2: return RenderBatch<2>(synth, batch, n, scratch);
    case 3: return RenderBatch<3>(synth, batch, n, scratch);
    case 4: return RenderBatch<4>(synth, batch, n, scratch);
    case 5: return RenderBatch<5>(synth, batch, n, scratch);
    case 6: return RenderBatch<6>(synth, batch, n, scratch);
    case 7: return RenderBatch<7>(synth, batch, n, scratch);
    default: return RenderBatch<8>(synth, batch, n, scratch);
  }
}

}  // namespace

// The output samples are stored as host words.
static_assert(std::endian::native == std::endian::little);

void RenderFrames(Synth& synth, uint8_t* buffer, uint32_t count, int16_t* scope) {
  // The sources only change at ticks, so one plan serves the whole run.
  const BatchPlan plan = PlanBatches(synth);
  Scratch scratch;
  const uint64_t* mix = scratch.mix;
  for (uint32_t start = 0; start < count; start += ChunkSamples) {
    const uint32_t n = std::min(ChunkSamples, count - start);
    std::fill_n(scratch.mix, n, 0);
    for (int b = 0; b < plan.count; ++b) RenderBatchOf(synth, plan.batches[b], n, scratch);
    uint8_t* out = buffer + 4 * size_t{start};
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t pair =
          static_cast<uint32_t>(mix[k] & 0xFFFF) | static_cast<uint32_t>((mix[k] >> 16) & 0xFFFF0000);
      std::memcpy(out + 4 * k, &pair, 4);
    }
    if (scope) {
      for (uint32_t k = 0; k < n; ++k) scope[start + k] = static_cast<int16_t>(mix[k]);
    }
  }
}

}  // namespace playqrt
