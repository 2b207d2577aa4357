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

#include "synth/avx2_kernel.h"
#include "synth/render_mix.h"

namespace playqrt {

#if PLAYQRT_HAVE_X86_KERNELS

namespace {

// Eight 16-bit lanes, once in each half.
AVX2_KERNEL inline __m256i Lanes2(const uint16_t* lanes) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)));
}

}  // namespace

AVX2_KERNEL void MixAvx2(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i take = Lanes2(l.take);
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(l.keep));
  const __m256i volume = Lanes2(l.volume);
  const __m256i offset = Lanes2(l.offset);
  const __m256i leftScale = Lanes2(l.scale[0]);
  const __m256i rightScale = Lanes2(l.scale[1]);
  const __m256i leftWhole = Lanes2(l.whole[0]);
  const __m256i rightWhole = Lanes2(l.whole[1]);
  const __m256i bias = _mm256_set1_epi32(static_cast<int>(l.bias[0] | uint32_t{l.bias[1]} << 16));
  // Dword 4h + i (sample 2i + h after the fold) to dword 2i + h.
  const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m128i output = _mm_load_si128(reinterpret_cast<const __m128i*>(l.output));

  alignas(32) uint16_t product[32][MaxVoices];  // wave sample x (smoothing + 1)
  alignas(32) uint16_t outputs[32][MaxVoices];
  for (uint32_t k = 0; k < n; k += 32) {
    const uint32_t m = n - k < 32 ? n - k : 32;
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
    // Eight samples at a time: the shares of one group wait for its
    // smoothing steps, while the next group's steps already run.
    for (uint32_t g = 0; g < m; g += 8) {
      const uint32_t count = m - g < 8 ? m - g : 8;
      for (uint32_t s = g; s < g + count; ++s) {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(product[s]));
        output = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(output, keep), w), 8);
        _mm_store_si128(reinterpret_cast<__m128i*>(outputs[s]), output);
      }
      __m256i pairs[4];
      for (uint32_t q = 0; q < 4; ++q) {
        const __m256i o = _mm256_load_si256(reinterpret_cast<const __m256i*>(outputs[g + 2 * q]));
        const __m256i u = _mm256_add_epi16(_mm256_mullo_epi16(o, volume), offset);
        const __m256i left = _mm256_add_epi16(_mm256_mulhi_epu16(u, leftScale), _mm256_and_si256(u, leftWhole));
        const __m256i right = _mm256_add_epi16(_mm256_mulhi_epu16(u, rightScale), _mm256_and_si256(u, rightWhole));
        pairs[q] = _mm256_add_epi16(_mm256_unpacklo_epi16(left, right), _mm256_unpackhi_epi16(left, right));
      }
      const __m256i a =
          _mm256_add_epi16(_mm256_unpacklo_epi32(pairs[0], pairs[1]), _mm256_unpackhi_epi32(pairs[0], pairs[1]));
      const __m256i b =
          _mm256_add_epi16(_mm256_unpacklo_epi32(pairs[2], pairs[3]), _mm256_unpackhi_epi32(pairs[2], pairs[3]));
      const __m256i sums = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
      const __m256i stereo = _mm256_sub_epi16(_mm256_permutevar8x32_epi32(sums, inOrder), bias);
      int* out = reinterpret_cast<int*>(lr + 2 * (k + g));
      if (count == 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), stereo);
      } else {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        _mm256_maskstore_epi32(out, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), lanes), stereo);
      }
    }
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(l.output), output);
}

#endif

}  // namespace playqrt
