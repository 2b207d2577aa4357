// The mixer with AVX-512: the same lanes as the SSE2 mixer (render_mix.h),
// 64 samples at a time.
//
// - The wave samples come in rows per voice; eight samples of eight voices
//   are a qword each, so an 8x8 transpose of qwords and a byte permute turn
//   64 samples of 8 rows into 64 samples of 8 voices.
// - The smoothing step is the only part that must go sample by sample: its
//   wave-sample product is taken before, for 32 voice-samples at once.
// - The shares and sums of 4 samples fill one register (a 128-bit lane per
//   sample); the sums of 16 samples are folded and put in order together.

#include "synth/avx512_kernel.h"
#include "synth/render_mix.h"
#include "synth/mix_avx512_steps.h"
#include "synth/mix_smoothing_stretches.h"

namespace playqrt {

#if PLAYQRT_HAVE_X86_KERNELS

namespace {

using mix_avx512::Lanes4;
using mix_avx512::TransposeQwords;


}  // namespace

AVX512_KERNEL void MixAvx512(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr) {
  const __m512i toSamples = _mm512_load_si512(mix_avx512::ToSamples);
  // Dword 4L + g (sample 4g + L after the fold) to dword 4g + L.
  const __m512i inOrder = _mm512_load_si512(mix_avx512::TransposeDwords4x4);
  const __m512i take = Lanes4(l.take);
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(l.keep));
  const __m512i volume = Lanes4(l.volume);
  const __m512i offset = Lanes4(l.offset);
  const __m512i leftScale = Lanes4(l.scale[0]);
  const __m512i rightScale = Lanes4(l.scale[1]);
  const __m512i leftWhole = Lanes4(l.whole[0]);
  const __m512i rightWhole = Lanes4(l.whole[1]);
  const __m512i bias = _mm512_set1_epi32(static_cast<int>(l.bias[0] | uint32_t{l.bias[1]} << 16));
  __m128i output = _mm_load_si128(reinterpret_cast<const __m128i*>(l.output));

  alignas(64) uint16_t product[64][MaxVoices];  // wave sample x (smoothing + 1)
  alignas(64) uint16_t outputs[64][MaxVoices];
  for (uint32_t k = 0; k < n; k += 64) {
    const uint32_t m = n - k < 64 ? n - k : 64;
    // The rows hold at least 64 entries from k (render_waves.h).
    __m512i rows[MaxVoices], blocks[MaxVoices];
    for (int v = 0; v < MaxVoices; ++v) rows[v] = _mm512_loadu_si512(wave[v] + k);
    TransposeQwords(rows, blocks);
    for (int j = 0; j < 8; ++j) {
      const __m512i samples = _mm512_permutexvar_epi8(toSamples, blocks[j]);
      const __m512i first = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(samples));
      const __m512i second = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(samples, 1));
      _mm512_store_si512(product[8 * j], _mm512_mullo_epi16(first, take));
      _mm512_store_si512(product[8 * j + 4], _mm512_mullo_epi16(second, take));
    }
    if (m == 64) {
      output = smoothing::TwoStretches(output, keep, product, outputs);
    } else {
      for (uint32_t s = 0; s < m; ++s) {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(product[s]));
        output = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(output, keep), w), 8);
        _mm_store_si128(reinterpret_cast<__m128i*>(outputs[s]), output);
      }
    }
    for (uint32_t g = 0; g < m; g += 16) {
      const uint32_t count = m - g < 16 ? m - g : 16;
      __m512i pairs[4];
      for (int q = 0; q < 4; ++q) {
        const __m512i o = _mm512_load_si512(outputs[g + 4 * q]);
        const __m512i u = _mm512_add_epi16(_mm512_mullo_epi16(o, volume), offset);
        const __m512i left = _mm512_add_epi16(_mm512_mulhi_epu16(u, leftScale), _mm512_and_si512(u, leftWhole));
        const __m512i right = _mm512_add_epi16(_mm512_mulhi_epu16(u, rightScale), _mm512_and_si512(u, rightWhole));
        pairs[q] = _mm512_add_epi16(_mm512_unpacklo_epi16(left, right), _mm512_unpackhi_epi16(left, right));
      }
      const __m512i a = _mm512_add_epi16(_mm512_unpacklo_epi32(pairs[0], pairs[1]), _mm512_unpackhi_epi32(pairs[0], pairs[1]));
      const __m512i b = _mm512_add_epi16(_mm512_unpacklo_epi32(pairs[2], pairs[3]), _mm512_unpackhi_epi32(pairs[2], pairs[3]));
      const __m512i sums = _mm512_add_epi16(_mm512_unpacklo_epi64(a, b), _mm512_unpackhi_epi64(a, b));
      const __m512i stereo = _mm512_sub_epi16(_mm512_permutexvar_epi32(inOrder, sums), bias);
      _mm512_mask_storeu_epi32(lr + 2 * (k + g), static_cast<__mmask16>((1u << count) - 1), stereo);
    }
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(l.output), output);
}

#endif

}  // namespace playqrt
