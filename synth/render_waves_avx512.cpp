// The oscillator kernels for AVX-512 with VBMI: 64 samples of one voice at
// a time, one byte each.
//
// - A voice's wave samples for a pulse width are a 256-byte column,
//   wave[warp[phase byte]]: four 64-byte registers. Two two-table byte
//   permutes and a blend on bit 7 look up 64 phase bytes at once.
// - The phase bytes are byte 2 of 64 phases kept in four registers of 16.
// - Wraps are bit masks: bit 7 of the stored phase byte of the previous
//   sample and not of this one, 64 samples in one 64-bit word.
// - A sync reset starts the phase again from 0, so a sample's phase is
//   (samples since the last reset) x increment: the last reset before each
//   sample is found with a leading-zero count on the reset mask.
//
// Everything is compiled for the baseline, except the functions marked
// with AVX512_KERNEL, which only run on a CPU that has them (render_kernels.h).

#include "synth/avx512_kernel.h"
#include "synth/render_waves.h"

namespace playqrt {

#if PLAYQRT_HAVE_X86_KERNELS

namespace {

// 256 bytes of warped wave: Column[p] = wave[warp[p]] for phase byte p.
struct Column {
  __m512i part[4];
};

// The four 128-entry quarters of a 512-byte wave slot, looked up by the
// warp column's 9-bit positions, 64 at a time.
AVX512_KERNEL inline Column BuildColumn(const uint8_t* wave, const uint16_t* warp) {
  __m512i slot[8];
  for (int q = 0; q < 8; ++q) slot[q] = _mm512_loadu_si512(wave + 64 * q);
  const __m512i high = _mm512_set1_epi16(0x80);
  const __m512i quarter = _mm512_set1_epi16(0x100);
  // The low byte of each of 64 16-bit positions, in order.
  alignas(64) static constexpr uint8_t LowBytes[64] = {
      0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
      44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86,
      88, 90, 92, 94, 96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126};
  const __m512i lowBytes = _mm512_load_si512(LowBytes);
  Column column;
  for (int part = 0; part < 4; ++part) {
    const __m512i first = _mm512_loadu_si512(warp + 64 * part);
    const __m512i second = _mm512_loadu_si512(warp + 64 * part + 32);
    // Positions as bytes (bits 0..7), and bits 7 and 8 as masks.
    const __m512i position = _mm512_permutex2var_epi8(first, lowBytes, second);
    const __mmask64 bit7 = _mm512_test_epi16_mask(first, high) | (uint64_t{_mm512_test_epi16_mask(second, high)} << 32);
    const __mmask64 bit8 =
        _mm512_test_epi16_mask(first, quarter) | (uint64_t{_mm512_test_epi16_mask(second, quarter)} << 32);
    const __m512i q0 = _mm512_permutex2var_epi8(slot[0], position, slot[1]);
    const __m512i q1 = _mm512_permutex2var_epi8(slot[2], position, slot[3]);
    const __m512i q2 = _mm512_permutex2var_epi8(slot[4], position, slot[5]);
    const __m512i q3 = _mm512_permutex2var_epi8(slot[6], position, slot[7]);
    column.part[part] =
        _mm512_mask_blend_epi8(bit8, _mm512_mask_blend_epi8(bit7, q0, q1), _mm512_mask_blend_epi8(bit7, q2, q3));
  }
  return column;
}

AVX512_KERNEL inline __m512i LookUp(const Column& column, __m512i p) {
  const __m512i low = _mm512_permutex2var_epi8(column.part[0], p, column.part[1]);
  const __m512i high = _mm512_permutex2var_epi8(column.part[2], p, column.part[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(p), low, high);
}

// Byte 2 of each of 64 phases, in order.
AVX512_KERNEL inline __m512i PhaseBytes(const __m512i* phase) {
  alignas(64) static constexpr uint8_t Pick[64] = {
      2,  6,  10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62,  66,  70,  74,  78,  82,  86,
      90, 94, 98, 102, 106, 110, 114, 118, 122, 126, 2,  6,  10, 14, 18, 22, 26, 30, 34, 38, 42, 46,
      50, 54, 58, 62, 66, 70, 74, 78, 82, 86, 90, 94, 98, 102, 106, 110, 114, 118, 122, 126};
  const __m512i pick = _mm512_load_si512(Pick);
  const __m512i low = _mm512_permutex2var_epi8(phase[0], pick, phase[1]);
  const __m512i high = _mm512_permutex2var_epi8(phase[2], pick, phase[3]);
  return _mm512_mask_blend_epi8(0xFFFFFFFF00000000u, low, high);
}

// The pulse width latches at the voice's first wrap: from that sample on
// the samples come from the pending column, which is the column from then.
struct Latch {
  Column active;
  Column pending;
  bool latched;

  // Before the latch; after it, LookUp(active, p) alone.
  AVX512_KERNEL __m512i Samples(__m512i p, uint64_t wraps) {
    if (wraps == 0) return LookUp(active, p);
    const uint64_t after = ~uint64_t{0} << __builtin_ctzll(wraps);
    const __m512i samples = _mm512_mask_blend_epi8(after, LookUp(active, p), LookUp(pending, p));
    active = pending;
    latched = true;
    return samples;
  }
};

AVX512_KERNEL inline uint8_t ByteAt(__m512i v, uint32_t k) {
  alignas(64) uint8_t bytes[64];
  _mm512_store_si512(bytes, v);
  return bytes[k];
}

// Bytes 0 of 64 dwords, in order.
AVX512_KERNEL inline __m512i LowBytes(const __m512i* words) {
  alignas(64) static constexpr uint8_t Pick[64] = {
      0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,  64,  68,  72,  76,  80,  84,
      88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44,
      48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124};
  const __m512i pick = _mm512_load_si512(Pick);
  const __m512i low = _mm512_permutex2var_epi8(words[0], pick, words[1]);
  const __m512i high = _mm512_permutex2var_epi8(words[2], pick, words[3]);
  return _mm512_mask_blend_epi8(0xFFFFFFFF00000000u, low, high);
}

// One voice. Ring, Sync: it has such a source, recorded by an earlier step.
// Noise: its wave positions come from the noise table. RecordWraps: another
// voice syncs to it.
template <bool Ring, bool Sync, bool Noise, bool RecordWraps>
AVX512_KERNEL void RenderVoice(Synth& synth, int v, uint32_t n, WaveRecord& record) {
  Voice& x = synth.Voices[v];
  const uint8_t* wave = synth.WaveTable[x.wave & 1].data();
  const uint16_t* activeWarp = synth.Tables.WarpColumn(x.activePulseWidth);
  const uint16_t* pendingWarp = synth.Tables.WarpColumn(x.pulseWidth);
  Latch latch;
  latch.latched = activeWarp == pendingWarp;
  latch.active = BuildColumn(wave, activeWarp);
  latch.pending = latch.latched ? latch.active : BuildColumn(wave, pendingWarp);

  // A source with a higher index is read a sample late.
  const uint8_t* ringSamples = Ring ? record.Samples(x.ringSource) - (x.ringSource > v) : nullptr;
  const uint8_t* syncWraps = Sync ? record.Wraps(x.syncSource) - (x.syncSource > v) : nullptr;
  uint8_t* samples = record.Samples(v);
  uint8_t* wraps = record.Wraps(v);

  const uint32_t increment = x.increment;
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i increments = _mm512_set1_epi32(static_cast<int>(increment));
  const __m512i sixteen = _mm512_set1_epi32(static_cast<int>(16 * increment));
  const __m512i sixtyFour = _mm512_set1_epi32(static_cast<int>(64 * increment));
  const __m512i ones = _mm512_set1_epi8(1);
  const __m512i low7 = _mm512_set1_epi8(0x7F);
  // A reset phase is 0: its noise position is the table's first entry.
  const __m512i firstNoise = _mm512_set1_epi32(static_cast<int>(synth.Tables.NoiseWords[0]));
  // Without sync, the phases of the next 64 samples: 4 registers of 16.
  __m512i phase[4];
  phase[0] = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(x.phase + increment)), _mm512_mullo_epi32(lane, increments));
  for (int g = 1; g < 4; ++g) phase[g] = _mm512_add_epi32(phase[g - 1], sixteen);
  // (16 g + lane + 1) x increment: the phases of a block after its start.
  __m512i steps[4];
  for (int g = 0; g < 4; ++g) steps[g] = _mm512_sub_epi32(phase[g], _mm512_set1_epi32(static_cast<int>(x.phase)));
  // With sync, the phase after the sample before the block.
  uint32_t start = x.phase;
  // Bit 7 of the stored phase byte of the sample before the block.
  uint64_t carry = (x.lastPhaseByte >> 7) & 1;

  __m512i p = _mm512_setzero_si512();
  __m512i stored = p;
  uint64_t wrapBits = 0;
  // One block of 64 samples from k; Latching: the pulse width has yet to
  // latch, which the first wrap does.
  auto block = [&]<bool Latching>(uint32_t k) AVX512_KERNEL {
    const uint64_t valid = n - k >= 64 ? ~uint64_t{0} : (uint64_t{1} << (n - k)) - 1;
    uint64_t resets = 0;
    if constexpr (Sync) {
      const __m512i sourceWraps = _mm512_loadu_si512(syncWraps + k);
      resets = _mm512_test_epi8_mask(sourceWraps, sourceWraps);
      // Sample i's phase before its own reset is (i - r) x increment after
      // the last reset r < i in the block, or start + (i + 1) x increment.
      // Bit i of `before` says that sample i - 1 was reset; the highest
      // such bit at or below i, found by a leading-zero count per lane,
      // gives r + 1.
      const uint64_t before = resets << 1;
      const __m512i below = _mm512_sllv_epi32(_mm512_set1_epi32(2), lane);  // 2 << lane, a mask of lanes 0..lane
      // Most blocks have no reset: the phases simply go on from start.
      for (int g = 0; g < 4 && before == 0; ++g) {
        phase[g] = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(start)), steps[g]);
      }
      for (int g = 0; g < 4 && before != 0; ++g) {
        const uint64_t earlier = before & ((uint64_t{1} << (16 * g)) - 1);
        const int carried = earlier ? 63 - __builtin_clzll(earlier) - 1 : -1;  // the last reset before the group
        const __m512i bits = _mm512_and_si512(_mm512_set1_epi32(static_cast<int>((before >> (16 * g)) & 0xFFFF)),
                                              _mm512_sub_epi32(below, _mm512_set1_epi32(1)));
        const __mmask16 found = _mm512_test_epi32_mask(bits, bits);
        // 31 - lzcnt is the bit's lane; minus 1 the reset's.
        const __m512i local = _mm512_sub_epi32(_mm512_set1_epi32(16 * g + 30), _mm512_lzcnt_epi32(bits));
        const __m512i last = _mm512_mask_mov_epi32(_mm512_set1_epi32(carried), found, local);
        const __m512i index = _mm512_add_epi32(lane, _mm512_set1_epi32(16 * g));
        const __m512i sinceReset = _mm512_mullo_epi32(_mm512_sub_epi32(index, last), increments);
        const __mmask16 none = _mm512_cmplt_epi32_mask(last, _mm512_setzero_si512());
        phase[g] = _mm512_mask_add_epi32(sinceReset, none, sinceReset, _mm512_set1_epi32(static_cast<int>(start)));
      }
    }
    p = PhaseBytes(phase);
    const uint64_t rawTop = _mm512_movepi8_mask(p);
    uint64_t top = rawTop;
    stored = p;
    if constexpr (Ring) {
      // Bit 7 from the ring source.
      const __m512i source = _mm512_loadu_si512(ringSamples + k);
      stored = _mm512_ternarylogic_epi32(low7, p, source, 0xCA);
      top = _mm512_movepi8_mask(source);
    }
    if constexpr (Sync) {
      stored = _mm512_maskz_mov_epi8(~resets, stored);
      top &= ~resets;
    }
    wrapBits = ((top << 1) | carry) & ~rawTop & valid;
    carry = top >> 63;
    __m512i position = stored;
    if constexpr (Noise) {
      // Bits 20..31 of the phase after the sync reset.
      __m512i noise[4];
      for (int g = 0; g < 4; ++g) {
        const __m512i index = _mm512_srli_epi32(phase[g], 20);
        noise[g] = _mm512_i32gather_epi32(index, synth.Tables.NoiseWords.data(), 4);
        if constexpr (Sync) noise[g] = _mm512_mask_mov_epi32(noise[g], static_cast<__mmask16>(resets >> (16 * g)), firstNoise);
      }
      position = LowBytes(noise);
    }
    _mm512_store_si512(samples + k, Latching ? latch.Samples(position, wrapBits) : LookUp(latch.active, position));
    if constexpr (RecordWraps) _mm512_store_si512(wraps + k, _mm512_maskz_mov_epi8(wrapBits, ones));

    if constexpr (Sync) {
      // The phase after the block's last sample starts the next one.
      const uint32_t last = static_cast<uint32_t>(
          _mm_cvtsi128_si32(_mm512_castsi512_si128(_mm512_permutexvar_epi32(_mm512_set1_epi32(15), phase[3]))));
      if (n - k > 64) start = (resets >> 63) ? 0 : last;
      else {
        const uint32_t i = n - 1 - k;
        alignas(64) uint32_t phases[64];
        for (int g = 0; g < 4; ++g) _mm512_store_si512(phases + 16 * g, phase[g]);
        start = ((resets >> i) & 1) ? 0 : phases[i];
      }
    } else {
      for (int g = 0; g < 4; ++g) phase[g] = _mm512_add_epi32(phase[g], sixtyFour);
    }
  };
  // The check for the latch leaves the loop as soon as it is done: a test
  // of every block's wraps would be a branch that misses at random.
  uint32_t k = 0;
  for (; k < n && !latch.latched; k += 64) block.template operator()<true>(k);
  for (; k < n; k += 64) block.template operator()<false>(k);

  const uint32_t i = (n - 1) % 64;
  x.phase = Sync ? start : x.phase + n * increment;
  x.lastPhaseByte = ByteAt(stored, i);
  x.waveSample = samples[n - 1];
  x.wrapped = static_cast<uint8_t>((wrapBits >> i) & 1);
  if (latch.latched) x.activePulseWidth = x.pulseWidth;
}

struct Avx512Voice {
  template <bool Ring, bool Sync, bool Noise, bool RecordWraps>
  AVX512_KERNEL static void Run(Synth& synth, int v, uint32_t n, WaveRecord& record) {
    RenderVoice<Ring, Sync, Noise, RecordWraps>(synth, v, n, record);
  }
};

}  // namespace

constinit const VoiceKernels Avx512VoiceKernels = MakeVoiceKernels<Avx512Voice>();

#endif

}  // namespace playqrt
