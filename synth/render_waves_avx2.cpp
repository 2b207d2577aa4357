// The oscillator kernels for AVX2: 32 samples of one voice at a time, one
// byte each.
//
// - A voice's wave samples for a pulse width are a 256-byte column,
//   wave[warp[phase byte]], built once per voice and chunk. AVX2 has no
//   byte permute over 256 entries, but a byte shuffle looks up 16: the
//   column is 16 tables of 16, phase byte p takes entry p & 15 of table
//   p >> 4, and byte blends on bits 4 to 7 of p choose among the 16 looked
//   up (15 blends). Building a column costs about as much as looking up a
//   whole chunk, so the record keeps the last two of each voice.
// - The phase bytes are byte 2 of 32 phases kept in four registers of 8,
//   in an order that byte shuffles within each half put into sample order.
// - Wraps are bit masks: bit 7 of the stored phase byte of the previous
//   sample and not of this one, 32 samples in one 32-bit word.
// - A sync reset starts the phase again from 0: a sample after reset r has
//   the phase (samples since r) x increment. In a block with resets, the
//   last one before each sample comes from a running maximum over bytes.
//
// Everything is compiled for the baseline, except the functions marked
// with AVX2_KERNEL, which only run on a CPU that has AVX2 (render_kernels.h).

#include <cstring>

#include "synth/avx2_kernel.h"
#include "synth/render_waves.h"

namespace playqrt {

#if PLAYQRT_HAVE_X86_KERNELS

namespace {

// Sample s of a block of 32 is lane Lane(s) of phase register Group(s):
// byte shuffles within each half then put the bytes in sample order.
constexpr int Group(int s) { return (s % 16) / 4; }
constexpr int Lane(int s) { return (s / 16) * 4 + s % 4; }

// LaneSamples[g][j]: the sample of lane j of register g.
struct LaneTable {
  alignas(32) int32_t samples[4][8];
};
constexpr LaneTable MakeLaneSamples() {
  LaneTable table{};
  for (int s = 0; s < 32; ++s) table.samples[Group(s)][Lane(s)] = s;
  return table;
}
alignas(32) constexpr LaneTable LaneSampleTable = MakeLaneSamples();
constexpr const int32_t (&LaneSamples)[4][8] = LaneSampleTable.samples;

// The 256-byte column of warped wave, wave[warp[p]] for phase byte p, of
// the voice's slot at a pulse width: from the record's cache, or built into
// it. `keep` is a column the caller still needs.
const uint8_t* ColumnOf(Synth& synth, WaveRecord& record, int v, int slot, uint8_t pulseWidth, const uint8_t* keep) {
  const uint32_t generation = record.slotGeneration[slot];
  WaveRecord::CachedColumn* cache = record.columns[v];
  for (int c = 0; c < 2; ++c) {
    if (cache[c].generation == generation && cache[c].slot == slot && cache[c].pulseWidth == pulseWidth) {
      return cache[c].bytes;
    }
  }
  WaveRecord::CachedColumn& column = cache[cache[0].bytes == keep ? 1 : 0];
  const uint8_t* wave = synth.WaveTable[slot].data();
  const uint16_t* warp = synth.Tables.WarpColumn(pulseWidth);
  // Eight entries to a store.
  for (int p = 0; p < 256; p += 8) {
    uint64_t entries = 0;
    for (int i = 0; i < 8; ++i) entries |= uint64_t{wave[warp[p + i]]} << (8 * i);
    std::memcpy(column.bytes + p, &entries, 8);
  }
  column.generation = generation;
  column.slot = static_cast<uint8_t>(slot);
  column.pulseWidth = pulseWidth;
  return column.bytes;
}

// Makes the cached columns of a slot whose bytes changed since they were
// built (or that has none yet) count no more.
void CheckSlot(const Synth& synth, WaveRecord& record, int slot) {
  if (record.slotChecked[slot]) return;
  record.slotChecked[slot] = true;
  const WaveSlot& wave = synth.WaveTable[slot];
  if (record.slotGeneration[slot] != 0 && std::memcmp(record.slotCopy[slot], wave.data(), wave.size()) == 0) return;
  std::memcpy(record.slotCopy[slot], wave.data(), wave.size());
  ++record.slotGeneration[slot];
  if (record.slotGeneration[slot] == 0) ++record.slotGeneration[slot];
}

AVX2_KERNEL inline __m256i LookUp(const uint8_t* column, __m256i p) {
  // Entry p & 15 of each table, then a binary choice among the 16 tables on
  // bits 4, 5, 6 and 7 of p (a byte blend follows bit 7 of its mask).
  const __m256i entry = _mm256_and_si256(p, _mm256_set1_epi8(0x0F));
  __m256i level[8];
  const __m256i bit4 = _mm256_slli_epi16(p, 3);
  for (int t = 0; t < 8; ++t) {
    const __m256i even =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(column + 32 * t)));
    const __m256i odd =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(column + 32 * t + 16)));
    level[t] = _mm256_blendv_epi8(_mm256_shuffle_epi8(even, entry), _mm256_shuffle_epi8(odd, entry), bit4);
  }
  const __m256i bit5 = _mm256_slli_epi16(p, 2);
  for (int t = 0; t < 4; ++t) level[t] = _mm256_blendv_epi8(level[2 * t], level[2 * t + 1], bit5);
  const __m256i bit6 = _mm256_slli_epi16(p, 1);
  for (int t = 0; t < 2; ++t) level[t] = _mm256_blendv_epi8(level[2 * t], level[2 * t + 1], bit6);
  return _mm256_blendv_epi8(level[0], level[1], p);
}

// Bit s of the mask as byte s: 0xFF or 0.
AVX2_KERNEL inline __m256i MaskBytes(uint32_t mask) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                          2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i bits = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201u));
  const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(mask)), spread);
  return _mm256_cmpeq_epi8(_mm256_and_si256(bytes, bits), bits);
}

// Shuffle controls that take byte B of each dword of register g to bytes
// 4g..4g+3 of each half and clear the rest.
struct PickTable {
  alignas(32) uint8_t control[4][32];
};
constexpr PickTable MakePick(int b) {
  PickTable table{};
  for (int g = 0; g < 4; ++g) {
    for (int i = 0; i < 32; ++i) table.control[g][i] = static_cast<uint8_t>(i % 16 / 4 == g ? 4 * (i % 4) + b : 0x80);
  }
  return table;
}
alignas(32) constexpr PickTable PickByte[3] = {MakePick(0), MakePick(1), MakePick(2)};

// Byte B of each dword of four registers, in sample order (Group, Lane).
template <int B>
AVX2_KERNEL inline __m256i PickBytes(const __m256i* words) {
  __m256i picked[4];
  for (int g = 0; g < 4; ++g) {
    picked[g] = _mm256_shuffle_epi8(words[g], _mm256_load_si256(reinterpret_cast<const __m256i*>(PickByte[B].control[g])));
  }
  return _mm256_or_si256(_mm256_or_si256(picked[0], picked[1]), _mm256_or_si256(picked[2], picked[3]));
}

// Byte 2 of each of 32 phases, in sample order.
AVX2_KERNEL inline __m256i PhaseBytes(const __m256i* phase) { return PickBytes<2>(phase); }

// The pulse width latches at the voice's first wrap: from that sample on
// the samples come from the pending column, which is the column from then.
struct Latch {
  const uint8_t* active;
  const uint8_t* pending;
  bool latched;

  // Before the latch; after it, LookUp(active, p) alone.
  AVX2_KERNEL __m256i Samples(__m256i p, uint32_t wraps) {
    if (wraps == 0) return LookUp(active, p);
    const uint32_t after = ~uint32_t{0} << __builtin_ctz(wraps);
    const __m256i samples = _mm256_blendv_epi8(LookUp(active, p), LookUp(pending, p), MaskBytes(after));
    active = pending;
    latched = true;
    return samples;
  }
};

// For each sample i of a block (in the lanes of the phases), r + 1 for
// the last sample r < i that the sync source reset, or 0: a running
// maximum over bytes that hold s + 1 where sample s was reset. It costs the
// same for any number of resets, where a loop over them branches at random.
AVX2_KERNEL inline void LastResets(uint32_t resets, __m256i* since) {
  const __m256i sampleBytes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  //
                                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  __m256i last = _mm256_and_si256(MaskBytes(resets << 1), sampleBytes);
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 1));
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 2));
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 4));
  last = _mm256_max_epu8(last, _mm256_slli_si256(last, 8));
  // The low half's last byte into every byte of the high half.
  last = _mm256_max_epu8(last, _mm256_shuffle_epi8(_mm256_permute2x128_si256(last, last, 0x08), _mm256_set1_epi8(15)));
  // Bytes 0..3 and 16..19 into register 0, and so on (Group, Lane).
  const __m128i low = _mm256_castsi256_si128(last);
  const __m128i high = _mm256_extracti128_si256(last, 1);
  const __m128i mixed[2] = {_mm_unpacklo_epi32(low, high), _mm_unpackhi_epi32(low, high)};
  for (int g = 0; g < 4; ++g) {
    since[g] = _mm256_cvtepu8_epi32(g % 2 ? _mm_srli_si128(mixed[g / 2], 8) : mixed[g / 2]);
  }
}

AVX2_KERNEL inline uint8_t ByteAt(__m256i v, uint32_t k) {
  alignas(32) uint8_t bytes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), v);
  return bytes[k];
}

// One voice. Ring, Sync: it has such a source, recorded by an earlier step.
// Noise: its wave positions come from the noise table. RecordWraps: another
// voice syncs to it.
template <bool Ring, bool Sync, bool Noise, bool RecordWraps>
AVX2_KERNEL void RenderVoice(Synth& synth, int v, uint32_t n, WaveRecord& record) {
  Voice& x = synth.Voices[v];
  const int slot = x.wave & 1;
  CheckSlot(synth, record, slot);
  Latch latch;
  latch.latched = x.activePulseWidth == x.pulseWidth;
  latch.active = ColumnOf(synth, record, v, slot, x.activePulseWidth, nullptr);
  latch.pending = latch.latched ? latch.active : ColumnOf(synth, record, v, slot, x.pulseWidth, latch.active);

  // A source with a higher index is read a sample late.
  const uint8_t* ringSamples = Ring ? record.Samples(x.ringSource) - (x.ringSource > v) : nullptr;
  const uint8_t* syncWraps = Sync ? record.Wraps(x.syncSource) - (x.syncSource > v) : nullptr;
  uint8_t* samples = record.Samples(v);
  uint8_t* wraps = record.Wraps(v);

  const uint32_t increment = x.increment;
  // (s + 1) x increment for the sample s of each lane: a block's phases
  // after its start.
  __m256i steps[4];
  for (int g = 0; g < 4; ++g) {
    const __m256i sample = _mm256_load_si256(reinterpret_cast<const __m256i*>(LaneSamples[g]));
    steps[g] = _mm256_mullo_epi32(_mm256_add_epi32(sample, _mm256_set1_epi32(1)),
                                  _mm256_set1_epi32(static_cast<int>(increment)));
  }
  const __m256i thirtyTwo = _mm256_set1_epi32(static_cast<int>(32 * increment));
  // Whether a block's noise positions lie within 32 entries (below).
  const bool smallSteps = increment < (uint32_t{1} << 20);
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i low7 = _mm256_set1_epi8(0x7F);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i increments = _mm256_set1_epi32(static_cast<int>(increment));
  // Without sync, the phases of the next 32 samples.
  __m256i phase[4];
  for (int g = 0; g < 4; ++g) phase[g] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(x.phase)), steps[g]);
  // With sync, the phase after the sample before the block.
  uint32_t start = x.phase;
  // Bit 7 of the stored phase byte of the sample before the block.
  uint32_t carry = (x.lastPhaseByte >> 7) & 1;

  __m256i stored = zero;
  uint32_t wrapBits = 0;
  // One block of 32 samples from k; Latching: the pulse width has yet to
  // latch, which the first wrap does.
  auto block = [&]<bool Latching>(uint32_t k) AVX2_KERNEL {
    const uint32_t valid = n - k >= 32 ? ~uint32_t{0} : (uint32_t{1} << (n - k)) - 1;
    uint32_t resets = 0;
    __m256i keep = zero;  // bytes 0xFF where the sample is not reset
    if constexpr (Sync) {
      const __m256i sourceWraps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(syncWraps + k));
      keep = _mm256_cmpeq_epi8(sourceWraps, zero);
      resets = ~static_cast<uint32_t>(_mm256_movemask_epi8(keep));
      const __m256i startv = _mm256_set1_epi32(static_cast<int>(start));
      if ((resets << 1) == 0) {
        for (int g = 0; g < 4; ++g) phase[g] = _mm256_add_epi32(startv, steps[g]);
      } else {
        // Sample i after the last reset r < i: (i - r) x increment, which
        // is steps(i) - (r + 1) x increment; with no reset before it in
        // the block, start + steps(i).
        __m256i since[4];
        LastResets(resets, since);
        for (int g = 0; g < 4; ++g) {
          const __m256i none = _mm256_cmpeq_epi32(since[g], zero);
          phase[g] = _mm256_add_epi32(_mm256_sub_epi32(steps[g], _mm256_mullo_epi32(since[g], increments)),
                                      _mm256_and_si256(none, startv));
        }
      }
    }
    const __m256i p = PhaseBytes(phase);
    const uint32_t rawTop = static_cast<uint32_t>(_mm256_movemask_epi8(p));
    uint32_t top = rawTop;
    stored = p;
    if constexpr (Ring) {
      // Bit 7 from the ring source.
      const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ringSamples + k));
      stored = _mm256_or_si256(_mm256_and_si256(p, low7), _mm256_andnot_si256(low7, source));
      top = static_cast<uint32_t>(_mm256_movemask_epi8(source));
    }
    if constexpr (Sync) {
      stored = _mm256_and_si256(stored, keep);
      top &= ~resets;
    }
    wrapBits = ((top << 1) | carry) & ~rawTop & valid;
    carry = top >> 31;
    __m256i position = stored;
    if constexpr (Noise) {
      // Bits 20..31 of the phase before the sync reset; a reset phase is 0,
      // whose noise position is the table's first entry. Below an increment
      // of 2^20 the positions of a block without resets are 32 entries from
      // its first one at most: two byte shuffles and a blend look them up
      // in those 32 bytes of the table, where gathers cost several times
      // more. The phases then grow through the block without overflow, as
      // the first one is below 2^32 - 32 x 2^20.
      const uint32_t first = static_cast<uint32_t>(_mm256_cvtsi256_si32(phase[0])) >> 20;
      if (smallSteps && first < NoiseTableSize - 32 && (!Sync || resets == 0)) {
        const __m256i from = _mm256_set1_epi32(static_cast<int>(first << 20));
        __m256i offset[4];
        for (int g = 0; g < 4; ++g) offset[g] = _mm256_srli_epi32(_mm256_sub_epi32(phase[g], from), 20);
        const __m256i r = PickBytes<0>(offset);
        const uint8_t* entries = synth.Tables.NoiseTable.data() + first;
        const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
        const __m256i high =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 16)));
        position = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, r), _mm256_shuffle_epi8(high, r), _mm256_slli_epi16(r, 3));
      } else {
        __m256i noise[4];
        for (int g = 0; g < 4; ++g) {
          noise[g] = _mm256_i32gather_epi32(reinterpret_cast<const int*>(synth.Tables.NoiseWords.data()),
                                            _mm256_srli_epi32(phase[g], 20), 4);
        }
        position = PickBytes<0>(noise);
        if constexpr (Sync) {
          const __m256i firstEntry = _mm256_set1_epi8(static_cast<char>(synth.Tables.NoiseWords[0] & 0xFF));
          position = _mm256_blendv_epi8(firstEntry, position, keep);
        }
      }
    }
    const __m256i looked = Latching ? latch.Samples(position, wrapBits) : LookUp(latch.active, position);
    _mm256_store_si256(reinterpret_cast<__m256i*>(samples + k), looked);
    if constexpr (RecordWraps) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(wraps + k), _mm256_and_si256(MaskBytes(wrapBits), ones));
    }

    if constexpr (Sync) {
      // The phase after the block's last sample (or sample n - 1) starts
      // the next one.
      const uint32_t i = n - k > 32 ? 31 : n - 1 - k;
      alignas(32) uint32_t phases[4][8];
      for (int g = 0; g < 4; ++g) _mm256_store_si256(reinterpret_cast<__m256i*>(phases[g]), phase[g]);
      start = ((resets >> i) & 1) ? 0 : phases[Group(static_cast<int>(i))][Lane(static_cast<int>(i))];
    } else {
      for (int g = 0; g < 4; ++g) phase[g] = _mm256_add_epi32(phase[g], thirtyTwo);
    }
  };
  // The check for the latch leaves the loop as soon as it is done: a test
  // of every block's wraps would be a branch that misses at random.
  uint32_t k = 0;
  for (; k < n && !latch.latched; k += 32) block.template operator()<true>(k);
  for (; k < n; k += 32) block.template operator()<false>(k);

  const uint32_t i = (n - 1) % 32;
  x.phase = Sync ? start : x.phase + n * increment;
  x.lastPhaseByte = ByteAt(stored, i);
  x.waveSample = samples[n - 1];
  x.wrapped = static_cast<uint8_t>((wrapBits >> i) & 1);
  if (latch.latched) x.activePulseWidth = x.pulseWidth;
}

struct Avx2Voice {
  template <bool Ring, bool Sync, bool Noise, bool RecordWraps>
  AVX2_KERNEL static void Run(Synth& synth, int v, uint32_t n, WaveRecord& record) {
    RenderVoice<Ring, Sync, Noise, RecordWraps>(synth, v, n, record);
  }
};

}  // namespace

constinit const VoiceKernels Avx2VoiceKernels = MakeVoiceKernels<Avx2Voice>();

#endif

}  // namespace playqrt
