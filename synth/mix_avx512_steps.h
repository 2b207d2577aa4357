#pragma once

// Steps the two AVX-512 mixers share (render_mix_avx512.cpp and
// render_mix_shares_avx512.cpp). Include it from those
// kernel files only.

#include <cstdint>

#include "synth/avx512_kernel.h"

#if PLAYQRT_HAVE_X86_KERNELS

namespace playqrt {
namespace mix_avx512 {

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
