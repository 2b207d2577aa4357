// The mixer with every voice's share (render_mix_shares.cpp) with AVX-512,
// on the steps of the AVX-512 mixer (render_mix_avx512.cpp): the wave
// samples turned into samples of eight voices 64 at a time, the smoothing
// step sample by sample, then the shares of 16 samples at once.
//
// A register of shares holds four samples (a 128-bit lane each) of eight
// voices. Its (left, right) pairs of voices 0..3, then those of 4..7, are
// put voice by voice with one dword permute (four samples of a voice in a
// lane), and a 4x4 transpose of lanes over four such registers gives each
// voice its 16 samples in one register: one store per voice.

#include "synth/avx512_kernel.h"
#include "synth/render_mix.h"
#include "synth/mix_avx512_steps.h"

namespace playqrt {

#if PLAYQRT_HAVE_X86_KERNELS

namespace {

using mix_avx512::Lanes4;
using mix_avx512::TransposeQwords;


// out[j] = lane j of each of in[0..3], in that order.
AVX512_KERNEL inline void TransposeLanes(const __m512i* in, __m512i* out) {
  const __m512i t0 = _mm512_shuffle_i64x2(in[0], in[1], 0x44);
  const __m512i t1 = _mm512_shuffle_i64x2(in[0], in[1], 0xEE);
  const __m512i t2 = _mm512_shuffle_i64x2(in[2], in[3], 0x44);
  const __m512i t3 = _mm512_shuffle_i64x2(in[2], in[3], 0xEE);
  out[0] = _mm512_shuffle_i64x2(t0, t2, 0x88);
  out[1] = _mm512_shuffle_i64x2(t0, t2, 0xDD);
  out[2] = _mm512_shuffle_i64x2(t1, t3, 0x88);
  out[3] = _mm512_shuffle_i64x2(t1, t3, 0xDD);
}

}  // namespace

AVX512_KERNEL void MixSharesAvx512(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr,
                                   int16_t* const* shares) {
  // Each voice's constant of the multiply (render_mix_shares.cpp).
  alignas(16) uint16_t bias[2][MaxVoices];
  for (int c = 0; c < 2; ++c) {
    for (int v = 0; v < MaxVoices; ++v) bias[c][v] = static_cast<uint16_t>((l.scale[c][v] >> 1) | (l.whole[c][v] & 0x8000));
  }
  const __m512i toSamples = _mm512_load_si512(mix_avx512::ToSamples);
  // Dword 4s + v (sample s, voice v) to dword 4v + s.
  const __m512i byVoice = _mm512_load_si512(mix_avx512::TransposeDwords4x4);
  const __m512i take = Lanes4(l.take);
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(l.keep));
  const __m512i volume = Lanes4(l.volume);
  const __m512i offset = Lanes4(l.offset);
  const __m512i leftScale = Lanes4(l.scale[0]);
  const __m512i rightScale = Lanes4(l.scale[1]);
  const __m512i leftWhole = Lanes4(l.whole[0]);
  const __m512i rightWhole = Lanes4(l.whole[1]);
  const __m512i leftBias = Lanes4(bias[0]);
  const __m512i rightBias = Lanes4(bias[1]);
  __m128i output = _mm_load_si128(reinterpret_cast<const __m128i*>(l.output));

  int16_t* dest[MaxVoices];
  for (int v = 0; v < MaxVoices; ++v) dest[v] = shares[v];

  alignas(64) uint16_t product[64][MaxVoices];  // wave sample x (smoothing + 1)
  alignas(64) uint16_t outputs[64][MaxVoices];
  for (uint32_t k = 0; k < n; k += 64) {
    const uint32_t m = n - k < 64 ? n - k : 64;
    // The rows hold at least 64 entries from k (render_waves.h).
    __m512i rows[MaxVoices];
    for (int v = 0; v < MaxVoices; ++v) rows[v] = _mm512_loadu_si512(wave[v] + k);
    // Eight samples of one voice per qword to eight voices of one sample.
    __m512i blocks[MaxVoices];
    TransposeQwords(rows, blocks);
    for (int j = 0; j < 8; ++j) {
      const __m512i samples = _mm512_permutexvar_epi8(toSamples, blocks[j]);
      const __m512i first = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(samples));
      const __m512i second = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(samples, 1));
      _mm512_store_si512(product[8 * j], _mm512_mullo_epi16(first, take));
      _mm512_store_si512(product[8 * j + 4], _mm512_mullo_epi16(second, take));
    }
    for (uint32_t g = 0; g < m; g += 16) {
      const uint32_t count = m - g < 16 ? m - g : 16;
      for (uint32_t s = g; s < g + count; ++s) {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(product[s]));
        output = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(output, keep), w), 8);
        _mm_store_si128(reinterpret_cast<__m128i*>(outputs[s]), output);
      }
      // Past `count` the lanes hold stale outputs; their stores are masked.
      __m512i first[4], second[4];
      for (int q = 0; q < 4; ++q) {
        const __m512i o = _mm512_load_si512(outputs[g + 4 * q]);
        const __m512i u = _mm512_add_epi16(_mm512_mullo_epi16(o, volume), offset);
        const __m512i left = _mm512_sub_epi16(
            _mm512_add_epi16(_mm512_mulhi_epu16(u, leftScale), _mm512_and_si512(u, leftWhole)), leftBias);
        const __m512i right = _mm512_sub_epi16(
            _mm512_add_epi16(_mm512_mulhi_epu16(u, rightScale), _mm512_and_si512(u, rightWhole)), rightBias);
        first[q] = _mm512_permutexvar_epi32(byVoice, _mm512_unpacklo_epi16(left, right));
        second[q] = _mm512_permutexvar_epi32(byVoice, _mm512_unpackhi_epi16(left, right));
      }
      __m512i voice[MaxVoices];
      TransposeLanes(first, voice);
      TransposeLanes(second, voice + 4);
      const __m512i mix =
          _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(voice[0], voice[1]), _mm512_add_epi16(voice[2], voice[3])),
                           _mm512_add_epi16(_mm512_add_epi16(voice[4], voice[5]), _mm512_add_epi16(voice[6], voice[7])));
      const __mmask16 mask = static_cast<__mmask16>((1u << count) - 1);
      for (int v = 0; v < MaxVoices; ++v) {
        if (dest[v]) _mm512_mask_storeu_epi32(dest[v] + 2 * (k + g), mask, voice[v]);
      }
      if (lr) _mm512_mask_storeu_epi32(lr + 2 * (k + g), mask, mix);
    }
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(l.output), output);
}

#endif

}  // namespace playqrt
