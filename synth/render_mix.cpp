#include "synth/render_mix.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace playqrt {

VoiceMixer::VoiceMixer(const Synth& synth)
    : mix_(synth.Kernels->mix), mixShares_(synth.Kernels->mixShares), lastVoice_(synth.LastVoice) {
  MixerLanes& l = lanes_;
  l.bias[0] = l.bias[1] = 0;
  for (int v = 0; v < MaxVoices; ++v) {
    const Voice& x = synth.Voices[v];
    const bool used = v <= lastVoice_;
    l.output[v] = x.output;
    // A lane past LastVoice adds nothing and its output is never kept; as
    // one without smoothing its output forgets where it started, which the
    // vector mixers' bounds on a later stretch of samples rely on.
    l.keep[v] = used ? static_cast<uint16_t>(255 - x.smoothing) : 0;
    l.take[v] = used ? static_cast<uint16_t>(x.smoothing + 1) : 256;
    l.volume[v] = used ? x.volume : 0;
    l.offset[v] = used ? static_cast<uint16_t>(32768 - 128 * x.volume) : 0;
    for (int channel = 0; channel < 2; ++channel) {
      const int shift = std::min<int>(channel == 0 ? x.leftShift : x.rightShift, 15);
      l.scale[channel][v] = used && shift > 0 ? static_cast<uint16_t>(1u << (16 - shift)) : 0;
      l.whole[channel][v] = used && shift == 0 ? 0xFFFF : 0;
      if (used) l.bias[channel] = static_cast<uint16_t>(l.bias[channel] + (1u << (15 - shift)));
    }
  }
}

void VoiceMixer::StoreOutputs(Synth& synth) const {
  for (int v = 0; v <= lastVoice_; ++v) synth.Voices[v].output = static_cast<uint8_t>(lanes_.output[v]);
}

// The lanes one at a time: the mixer of machines without SIMD, and the
// plain statement of what the others compute.
void MixPortable(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr) {
  for (uint32_t k = 0; k < n; ++k) {
    uint16_t sums[2] = {static_cast<uint16_t>(-l.bias[0]), static_cast<uint16_t>(-l.bias[1])};
    for (int v = 0; v < MaxVoices; ++v) {
      l.output[v] = static_cast<uint16_t>((l.output[v] * l.keep[v] + wave[v][k] * l.take[v]) >> 8);
      const uint32_t u = static_cast<uint16_t>(l.output[v] * l.volume[v] + l.offset[v]);
      for (int c = 0; c < 2; ++c) {
        sums[c] = static_cast<uint16_t>(sums[c] + ((u * l.scale[c][v]) >> 16) + (u & l.whole[c][v]));
      }
    }
    lr[2 * k] = static_cast<int16_t>(sums[0]);
    lr[2 * k + 1] = static_cast<int16_t>(sums[1]);
  }
}

#if defined(__SSE2__)

void MixSse2(MixerLanes& l, const uint8_t* const* wave, uint32_t n, int16_t* lr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(l.keep));
  const __m128i take = _mm_load_si128(reinterpret_cast<const __m128i*>(l.take));
  const __m128i volume = _mm_load_si128(reinterpret_cast<const __m128i*>(l.volume));
  const __m128i offset = _mm_load_si128(reinterpret_cast<const __m128i*>(l.offset));
  const __m128i leftScale = _mm_load_si128(reinterpret_cast<const __m128i*>(l.scale[0]));
  const __m128i rightScale = _mm_load_si128(reinterpret_cast<const __m128i*>(l.scale[1]));
  const __m128i leftWhole = _mm_load_si128(reinterpret_cast<const __m128i*>(l.whole[0]));
  const __m128i rightWhole = _mm_load_si128(reinterpret_cast<const __m128i*>(l.whole[1]));
  const __m128i bias = _mm_set1_epi32(static_cast<int>(l.bias[0] | uint32_t{l.bias[1]} << 16));
  __m128i output = _mm_load_si128(reinterpret_cast<const __m128i*>(l.output));

  // One sample from its eight wave samples (16-bit lanes): the voices'
  // shares, folded to four (left, right) pairs of 16-bit sums.
  auto sample = [&](__m128i w) {
    output = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(output, keep), _mm_mullo_epi16(w, take)), 8);
    const __m128i u = _mm_add_epi16(_mm_mullo_epi16(output, volume), offset);
    const __m128i left = _mm_add_epi16(_mm_mulhi_epu16(u, leftScale), _mm_and_si128(u, leftWhole));
    const __m128i right = _mm_add_epi16(_mm_mulhi_epu16(u, rightScale), _mm_and_si128(u, rightWhole));
    return _mm_add_epi16(_mm_unpacklo_epi16(left, right), _mm_unpackhi_epi16(left, right));
  };
  // Four samples' pairs folded further into the four output samples.
  auto fold = [&](__m128i t0, __m128i t1, __m128i t2, __m128i t3) {
    const __m128i a = _mm_add_epi16(_mm_unpacklo_epi32(t0, t1), _mm_unpackhi_epi32(t0, t1));
    const __m128i b = _mm_add_epi16(_mm_unpacklo_epi32(t2, t3), _mm_unpackhi_epi32(t2, t3));
    return _mm_sub_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), bias);
  };

  for (uint32_t k = 0; k < n; k += 8) {
    // Eight samples of the eight voices, turned from rows of samples into
    // samples of eight voices: c[j] holds samples 2j and 2j + 1.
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
    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)};
    if (k + 8 <= n) {
      for (int half = 0; half < 2; ++half) {
        const __m128i t0 = sample(_mm_unpacklo_epi8(c[2 * half], zero));
        const __m128i t1 = sample(_mm_unpackhi_epi8(c[2 * half], zero));
        const __m128i t2 = sample(_mm_unpacklo_epi8(c[2 * half + 1], zero));
        const __m128i t3 = sample(_mm_unpackhi_epi8(c[2 * half + 1], zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lr + 2 * (k + 4 * half)), fold(t0, t1, t2, t3));
      }
    } else {
      // The last samples of the run: the output stops after sample n - 1.
      __m128i t[8];
      for (uint32_t j = 0; j < 8; ++j) {
        const __m128i w = j % 2 ? _mm_unpackhi_epi8(c[j / 2], zero) : _mm_unpacklo_epi8(c[j / 2], zero);
        t[j] = k + j < n ? sample(w) : zero;
      }
      alignas(16) uint8_t last[32];
      _mm_store_si128(reinterpret_cast<__m128i*>(last), fold(t[0], t[1], t[2], t[3]));
      _mm_store_si128(reinterpret_cast<__m128i*>(last + 16), fold(t[4], t[5], t[6], t[7]));
      std::memcpy(lr + 2 * k, last, 4 * (n - k));
    }
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(l.output), output);
}

#endif

}  // namespace playqrt
