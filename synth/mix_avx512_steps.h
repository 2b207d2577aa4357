#pragma once

// Steps the two AVX-512 mixers share (render_mix_avx512.cpp and
// render_mix_shares_avx512.cpp). Include it from those
// kernel files only.

#include <cstdint>

#include "synth/avx512_kernel.h"

#if PLAYQRT_HAVE_X86_KERNELS

namespace playqrt {
namespace mix_avx512 {

// Byte 8v + s (row v, entry s of a qword each) to byte 8s + v: after
// TransposeQwords, 8 samples of 8 voices in sample order.
alignas(64) inline constexpr uint8_t ToSamples[64] = {
    0, 8,  16, 24, 32, 40, 48, 56, 1, 9,  17, 25, 33, 41, 49, 57, 2, 10, 18, 26, 34, 42,
    50, 58, 3, 11, 19, 27, 35, 43, 51, 59, 4, 12, 20, 28, 36, 44, 52, 60, 5, 13, 21, 29,
    37, 45, 53, 61, 6, 14, 22, 30, 38, 46, 54, 62, 7, 15, 23, 31, 39, 47, 55, 63};

// Dword 4a + b to dword 4b + a: the transpose of 4 x 4 dwords.
alignas(64) inline constexpr uint32_t TransposeDwords4x4[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// Eight 16-bit lanes, once for each of four samples.
AVX512_KERNEL inline __m512i Lanes4(const uint16_t* lanes) {
  return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)));
}

// Eight registers of 8 qwords: out[j].qword[v] = in[v].qword[j].
AVX512_KERNEL inline void TransposeQwords(const __m512i* in, __m512i* out) {
  __m512i low[4], high[4];
  for (int p = 0; p < 4; ++p) {
    low[p] = _mm512_unpacklo_epi64(in[2 * p], in[2 * p + 1]);
    high[p] = _mm512_unpackhi_epi64(in[2 * p], in[2 * p + 1]);
  }
  for (int h = 0; h < 2; ++h) {
    const __m512i* x = h ? high : low;
    const __m512i u0 = _mm512_shuffle_i64x2(x[0], x[1], 0x44);
    const __m512i u1 = _mm512_shuffle_i64x2(x[0], x[1], 0xEE);
    const __m512i u2 = _mm512_shuffle_i64x2(x[2], x[3], 0x44);
    const __m512i u3 = _mm512_shuffle_i64x2(x[2], x[3], 0xEE);
    out[0 + h] = _mm512_shuffle_i64x2(u0, u2, 0x88);
    out[2 + h] = _mm512_shuffle_i64x2(u0, u2, 0xDD);
    out[4 + h] = _mm512_shuffle_i64x2(u1, u3, 0x88);
    out[6 + h] = _mm512_shuffle_i64x2(u1, u3, 0xDD);
  }
}

}  // namespace mix_avx512
}  // namespace playqrt

#endif  // PLAYQRT_HAVE_X86_KERNELS
