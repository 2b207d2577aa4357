// The mixer that also hands out every voice's own share (render_mix.h).
//
// In the mixer's lanes a voice's channel value is its share plus a constant
// that the multiply brings in: 2^(15 - shift) for a shift of 1 to 15, 2^15
// for a shift of 0, nothing in the lanes of voices not in use. Taking each
// voice's constant off its own lane gives the share itself, and the sum of
// the shares is then the mix, to the last bit, with no separate bias.
//
// Per four samples the (left, right) pairs of the eight voices are turned
// from "a sample of eight voices" into "four samples of one voice" (a 4x4
// transpose of 32-bit pairs, twice), so that each voice's destination gets
// one 16-byte store, and the mix is the sum of the eight voice vectors.

#include <cstring>

#include "synth/render_mix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace playqrt {

// The lanes one at a time: the portable set's.
void MixSharesPortable(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr, int16_t* const* shares) {
  for (uint32_t k = 0; k < n; ++k) {
    uint16_t sums[2] = {0, 0};
    for (int v = 0; v < MaxVoices; ++v) {
      l.output[v] = static_cast<uint16_t>((l.output[v] * l.keep[v] + wave[v][k] * l.take[v]) >> 8);
      const uint32_t u = static_cast<uint16_t>(l.output[v] * l.volume[v] + l.offset[v]);
      uint16_t share[2];
      for (int c = 0; c < 2; ++c) {
        const uint32_t bias = (l.scale[c][v] >> 1) | (l.whole[c][v] & 0x8000u);
        share[c] = static_cast<uint16_t>(((u * l.scale[c][v]) >> 16) + (u & l.whole[c][v]) - bias);
        sums[c] = static_cast<uint16_t>(sums[c] + share[c]);
      }
      if (shares[v]) std::memcpy(shares[v] + 2 * k, share, 4);
    }
    if (lr) std::memcpy(lr + 2 * k, sums, 4);
  }
}


#if defined(__SSE2__)

namespace {

// out[j] holds dword j of each of in[0..3]: four 4x4 transposes of dwords
// in one.
inline void TransposePairs(const __m128i* in, __m128i* out) {
  const __m128i a = _mm_unpacklo_epi32(in[0], in[1]);
  const __m128i b = _mm_unpackhi_epi32(in[0], in[1]);
  const __m128i c = _mm_unpacklo_epi32(in[2], in[3]);
  const __m128i d = _mm_unpackhi_epi32(in[2], in[3]);
  out[0] = _mm_unpacklo_epi64(a, c);
  out[1] = _mm_unpackhi_epi64(a, c);
  out[2] = _mm_unpacklo_epi64(b, d);
  out[3] = _mm_unpackhi_epi64(b, d);
}

}  // namespace

void MixSharesSse2(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr, int16_t* const* shares) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(l.keep));
  const __m128i take = _mm_load_si128(reinterpret_cast<const __m128i*>(l.take));
  const __m128i volume = _mm_load_si128(reinterpret_cast<const __m128i*>(l.volume));
  const __m128i offset = _mm_load_si128(reinterpret_cast<const __m128i*>(l.offset));
  const __m128i leftScale = _mm_load_si128(reinterpret_cast<const __m128i*>(l.scale[0]));
  const __m128i rightScale = _mm_load_si128(reinterpret_cast<const __m128i*>(l.scale[1]));
  const __m128i leftWhole = _mm_load_si128(reinterpret_cast<const __m128i*>(l.whole[0]));
  const __m128i rightWhole = _mm_load_si128(reinterpret_cast<const __m128i*>(l.whole[1]));
  const __m128i top = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i leftBias = _mm_or_si128(_mm_srli_epi16(leftScale, 1), _mm_and_si128(leftWhole, top));
  const __m128i rightBias = _mm_or_si128(_mm_srli_epi16(rightScale, 1), _mm_and_si128(rightWhole, top));
  __m128i output = _mm_load_si128(reinterpret_cast<const __m128i*>(l.output));

  int16_t* const* dest = shares;

  // One sample from its eight wave samples: the shares of voices 0..3 in
  // `low` and of voices 4..7 in `high`, a (left, right) pair each.
  auto sample = [&](__m128i w, __m128i& low, __m128i& high) {
    output = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(output, keep), _mm_mullo_epi16(w, take)), 8);
    const __m128i u = _mm_add_epi16(_mm_mullo_epi16(output, volume), offset);
    const __m128i left =
        _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epu16(u, leftScale), _mm_and_si128(u, leftWhole)), leftBias);
    const __m128i right =
        _mm_sub_epi16(_mm_add_epi16(_mm_mulhi_epu16(u, rightScale), _mm_and_si128(u, rightWhole)), rightBias);
    low = _mm_unpacklo_epi16(left, right);
    high = _mm_unpackhi_epi16(left, right);
  };

  // Samples k .. k + count - 1 (count 1..4) from the wave samples of
  // sample pairs c0 (the first two) and c1 (the next two).
  auto four = [&](uint32_t k, uint32_t count, __m128i c0, __m128i c1) {
    const __m128i w[4] = {_mm_unpacklo_epi8(c0, zero), _mm_unpackhi_epi8(c0, zero), _mm_unpacklo_epi8(c1, zero),
                          _mm_unpackhi_epi8(c1, zero)};
    __m128i low[4], high[4];
    for (uint32_t s = 0; s < 4; ++s) {
      // The smoothing step must not run past the last sample.
      if (s < count) {
        sample(w[s], low[s], high[s]);
      } else {
        low[s] = high[s] = zero;
      }
    }
    __m128i voice[MaxVoices];
    TransposePairs(low, voice);
    TransposePairs(high, voice + 4);
    const __m128i mix =
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(voice[0], voice[1]), _mm_add_epi16(voice[2], voice[3])),
                      _mm_add_epi16(_mm_add_epi16(voice[4], voice[5]), _mm_add_epi16(voice[6], voice[7])));
    if (count == 4) {
      for (int v = 0; v < MaxVoices; ++v) {
        if (dest[v]) _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[v] + 2 * k), voice[v]);
      }
      if (lr) _mm_storeu_si128(reinterpret_cast<__m128i*>(lr + 2 * k), mix);
      return;
    }
    alignas(16) int16_t last[8];
    for (int v = 0; v < MaxVoices; ++v) {
      if (!dest[v]) continue;
      _mm_store_si128(reinterpret_cast<__m128i*>(last), voice[v]);
      std::memcpy(dest[v] + 2 * k, last, 4 * count);
    }
    if (lr) {
      _mm_store_si128(reinterpret_cast<__m128i*>(last), mix);
      std::memcpy(lr + 2 * k, last, 4 * count);
    }
  };

  for (uint32_t k = 0; k < n; k += 8) {
    // Eight samples of the eight voices, as in Mix: c[j] holds samples
    // 2j and 2j + 1.
    __m128i r[MaxVoices];
    for (int v = 0; v < MaxVoices; ++v) r[v] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wave[v] + k));
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]);
    const __m128i a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1);
    const __m128i b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
    const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
    const uint32_t left = n - k;
    four(k, left < 4 ? left : 4, _mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2));
    if (left > 4) four(k + 4, left < 8 ? left - 4 : 4, _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3));
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(l.output), output);
}

#endif

}  // namespace playqrt
