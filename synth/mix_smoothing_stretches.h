#pragma once

// The smoothing steps of 64 samples in two stretches side by side, for the
// vector mixers (include it from their kernel files only).
//
// Each step, output = (output x keep + product) >> 8, waits for the one
// before: a multiply, an add and a shift, about 5 cycles, and the rest of
// the mixer is not half of that. The step is monotonic in output and keeps
// it within 0..255, so the later samples stepped from 0 and from 255 at
// once, beside the first stretch, bracket the real outputs: the real one
// lies between the two at every sample. And a lane that holds the same
// value as one of them goes on exactly as that one does. So at the end of
// the first stretch, and after each further real step until then, the
// lanes are compared with their bounds; once every lane has met one, the
// rest are that bound's outputs. Without smoothing, or with little, the
// bounds meet within a few steps; a lane with heavy smoothing may never
// meet them, and then the samples are stepped one by one as before (lanes
// past the last voice are set up without smoothing, so they meet at once).

#include <cstdint>

#include "synth/avx2_kernel.h"
#include "synth/synth.h"

#if PLAYQRT_HAVE_X86_KERNELS

namespace playqrt {
namespace smoothing {

// Steps the eight lanes of `output` through product[0..63] (wave sample x
// (smoothing + 1)), writes every step's outputs and returns the last.
AVX2_KERNEL inline __m128i TwoStretches(__m128i output, __m128i keep, const uint16_t (*product)[MaxVoices],
                                        uint16_t (*outputs)[MaxVoices]) {
  // The first stretch is samples 0..39. The bounds start 16 samples before
  // the second, so that by then most lanes' bounds have met or come close:
  // both chains are 40 steps long instead of 64.
  constexpr int Samples = 64, Split = 40, Start = 24, Steps = Samples - Start;
  static_assert(Steps == Split, "both chains are equally long");
  auto load = [](const uint16_t* lanes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes)); };
  auto step = [keep, load](__m128i o, const uint16_t* w) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(o, keep), load(w)), 8);
  };
  const __m256i keep2 = _mm256_broadcastsi128_si256(keep);
  // The low half runs from 0, the high half from 255.
  __m256i bounds = _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_set1_epi16(255), 1);
  alignas(32) uint16_t boundsOf[Steps][2][MaxVoices];  // after sample Start + i
  for (int i = 0; i < Steps; ++i) {
    output = step(output, product[i]);
    _mm_store_si128(reinterpret_cast<__m128i*>(outputs[i]), output);
    const __m256i w = _mm256_broadcastsi128_si256(load(product[Start + i]));
    bounds = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(bounds, keep2), w), 8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(boundsOf[i]), bounds);
  }
  // `output` is the real output after sample `at`; on from the last sample
  // of the first stretch until every lane has met one of its bounds.
  int at = Split - 1;
  for (;;) {
    const __m128i atLow = _mm_cmpeq_epi16(output, load(boundsOf[at - Start][0]));
    const __m128i atHigh = _mm_cmpeq_epi16(output, load(boundsOf[at - Start][1]));
    if (_mm_movemask_epi8(_mm_or_si128(atLow, atHigh)) == 0xFFFF) {
      for (++at; at < Samples; ++at) {
        output = _mm_blendv_epi8(load(boundsOf[at - Start][1]), load(boundsOf[at - Start][0]), atLow);
        _mm_store_si128(reinterpret_cast<__m128i*>(outputs[at]), output);
      }
      return output;
    }
    if (++at == Samples) return output;
    output = step(output, product[at]);
    _mm_store_si128(reinterpret_cast<__m128i*>(outputs[at]), output);
  }
}

}  // namespace smoothing
}  // namespace playqrt

#endif  // PLAYQRT_HAVE_X86_KERNELS
