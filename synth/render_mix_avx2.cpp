// The mixer with AVX2: the lanes of the SSE2 mixer (render_mix.h), 32
// samples at a time.
//
// - The wave samples come in rows per voice: eight samples of a voice are
//   a qword, two such qwords fill the two halves of a register, and the
//   SSE2 mixer's byte, word and dword unpacks, done in both halves at
//   once, turn 16 samples of 8 rows into 16 samples of 8 voices.
// - The smoothing step is the only part that must go sample by sample: its
//   wave-sample product is taken before, for 16 voice-samples at once, so
//   the step itself is a multiply, an add and a shift.
// - The shares and sums of 2 samples fill one register (a 128-bit half per
//   sample); the sums of 8 samples are folded and put in order together.
// - The steps of a block of 32 samples come first in the code, the shares
//   of the block before beside them (MixAvx2).

#include "synth/avx2_kernel.h"
#include "synth/render_mix.h"

namespace playqrt {

#if PLAYQRT_HAVE_X86_KERNELS

namespace {

// Eight 16-bit lanes, once in each half.
AVX2_KERNEL inline __m256i Lanes2(const uint16_t* lanes) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)));
}

// One smoothing step of the eight voices, the only chain from sample to
// sample: a multiply, an add and a shift.
AVX2_KERNEL inline __m128i Smooth(__m128i output, __m128i keep, __m128i product) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(output, keep), product), 8);
}

// wave sample x (smoothing + 1) of 32 samples from k, in rows of 8 voices.
AVX2_KERNEL inline void Products(const uint8_t* const* wave, uint32_t k, __m256i take,
                                 uint16_t (*product)[MaxVoices]) {
  const __m256i zero = _mm256_setzero_si256();
  // The rows hold at least 64 entries from k (render_waves.h).
  for (uint32_t half = 0; half < 32; half += 16) {
    __m256i r[MaxVoices];
    for (int v = 0; v < MaxVoices; ++v) {
      const uint8_t* row = wave[v] + k + half;
      r[v] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row))),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 8)), 1);
    }
    const __m256i a0 = _mm256_unpacklo_epi8(r[0], r[1]);
    const __m256i a1 = _mm256_unpacklo_epi8(r[2], r[3]);
    const __m256i a2 = _mm256_unpacklo_epi8(r[4], r[5]);
    const __m256i a3 = _mm256_unpacklo_epi8(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi16(a0, a1);
    const __m256i b1 = _mm256_unpackhi_epi16(a0, a1);
    const __m256i b2 = _mm256_unpacklo_epi16(a2, a3);
    const __m256i b3 = _mm256_unpackhi_epi16(a2, a3);
    // c[j] holds samples 2j and 2j + 1 in its low half, 8 + 2j and 9 + 2j
    // in its high half.
    const __m256i c[4] = {_mm256_unpacklo_epi32(b0, b2), _mm256_unpackhi_epi32(b0, b2),
                          _mm256_unpacklo_epi32(b1, b3), _mm256_unpackhi_epi32(b1, b3)};
    for (uint32_t j = 0; j < 4; ++j) {
      const __m256i even = _mm256_mullo_epi16(_mm256_unpacklo_epi8(c[j], zero), take);
      const __m256i odd = _mm256_mullo_epi16(_mm256_unpackhi_epi8(c[j], zero), take);
      const uint32_t s = half + 2 * j;
      _mm_store_si128(reinterpret_cast<__m128i*>(product[s]), _mm256_castsi256_si128(even));
      _mm_store_si128(reinterpret_cast<__m128i*>(product[s + 1]), _mm256_castsi256_si128(odd));
      _mm_store_si128(reinterpret_cast<__m128i*>(product[s + 8]), _mm256_extracti128_si256(even, 1));
      _mm_store_si128(reinterpret_cast<__m128i*>(product[s + 9]), _mm256_extracti128_si256(odd, 1));
    }
  }
}

// What the shares need of the lanes, once in each half.
struct ShareLanes {
  __m256i volume, offset, leftScale, rightScale, leftWhole, rightWhole, bias;
};

// The shares of two samples (the outputs of 8 voices each), each
// channel's summed in pairs of voices: left and right alternate.
AVX2_KERNEL inline __m256i SharePair(const ShareLanes& c, const uint16_t (*outputs)[MaxVoices]) {
  const __m256i o =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(outputs[0]))),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(outputs[1])), 1);
  const __m256i u = _mm256_add_epi16(_mm256_mullo_epi16(o, c.volume), c.offset);
  const __m256i left = _mm256_add_epi16(_mm256_mulhi_epu16(u, c.leftScale), _mm256_and_si256(u, c.leftWhole));
  const __m256i right = _mm256_add_epi16(_mm256_mulhi_epu16(u, c.rightScale), _mm256_and_si256(u, c.rightWhole));
  return _mm256_add_epi16(_mm256_unpacklo_epi16(left, right), _mm256_unpackhi_epi16(left, right));
}

// The frames of 8 samples from the SharePair of samples 2q and 2q + 1.
AVX2_KERNEL inline __m256i Frames(const ShareLanes& c, const __m256i* pairs) {
  // Dword 4h + i (sample 2i + h after the fold) to dword 2i + h.
  const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i a =
      _mm256_add_epi16(_mm256_unpacklo_epi32(pairs[0], pairs[1]), _mm256_unpackhi_epi32(pairs[0], pairs[1]));
  const __m256i b =
      _mm256_add_epi16(_mm256_unpacklo_epi32(pairs[2], pairs[3]), _mm256_unpackhi_epi32(pairs[2], pairs[3]));
  const __m256i sums = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
  return _mm256_sub_epi16(_mm256_permutevar8x32_epi32(sums, inOrder), c.bias);
}

// Writes the first `count` (1..8) of 8 frames.
AVX2_KERNEL inline void StoreFrames(int16_t* lr, __m256i frames, uint32_t count) {
  int* out = reinterpret_cast<int*>(lr);
  if (count == 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), frames);
  } else {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    _mm256_maskstore_epi32(out, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), lanes), frames);
  }
}

}  // namespace

AVX2_KERNEL void MixAvx2(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr) {
  const __m256i take = Lanes2(l.take);
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(l.keep));
  ShareLanes c;
  c.volume = Lanes2(l.volume);
  c.offset = Lanes2(l.offset);
  c.leftScale = Lanes2(l.scale[0]);
  c.rightScale = Lanes2(l.scale[1]);
  c.leftWhole = Lanes2(l.whole[0]);
  c.rightWhole = Lanes2(l.whole[1]);
  c.bias = _mm256_set1_epi32(static_cast<int>(l.bias[0] | uint32_t{l.bias[1]} << 16));
  __m128i output = _mm_load_si128(reinterpret_cast<const __m128i*>(l.output));

  // Blocks of 32 samples, two at a time: the smoothing steps of one block
  // run beside the shares of the block before, whose outputs are ready, and
  // come first in the code, so that the core never makes a step wait for
  // work that can wait. Past sample n - 1 the products are of the rows'
  // entries past the chunk: their outputs are worked out but neither mixed
  // nor kept.
  alignas(32) uint16_t product[2][32][MaxVoices];
  alignas(32) uint16_t outputs[2][32][MaxVoices];
  Products(wave, 0, take, product[0]);
  uint32_t k = 0;
  for (uint32_t b = 0;; ++b, k += 32) {
    const uint32_t cur = b & 1;
    for (uint32_t g = 0; g < 32; g += 8) {
      __m256i pairs[4];
      for (uint32_t q = 0; q < 4; ++q) {
        for (uint32_t s = g + 2 * q; s < g + 2 * q + 2; ++s) {
          output = Smooth(output, keep, _mm_load_si128(reinterpret_cast<const __m128i*>(product[cur][s])));
          _mm_store_si128(reinterpret_cast<__m128i*>(outputs[cur][s]), output);
        }
        if (b > 0) pairs[q] = SharePair(c, outputs[cur ^ 1] + g + 2 * q);
      }
      if (b > 0) StoreFrames(lr + 2 * (k - 32 + g), Frames(c, pairs), 8);
    }
    if (n - k <= 32) break;
    Products(wave, k + 32, take, product[cur ^ 1]);
  }
  // The last block, of m samples.
  const uint32_t m = n - k;
  const uint16_t(*last)[MaxVoices] = outputs[(k / 32) & 1];
  for (uint32_t g = 0; g < m; g += 8) {
    __m256i pairs[4];
    for (uint32_t q = 0; q < 4; ++q) pairs[q] = SharePair(c, last + g + 2 * q);
    StoreFrames(lr + 2 * (k + g), Frames(c, pairs), m - g < 8 ? m - g : 8);
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(l.output), _mm_load_si128(reinterpret_cast<const __m128i*>(last[m - 1])));
}

#endif

}  // namespace playqrt
