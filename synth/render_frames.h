#pragma once

#include <cstdint>

#include "synth/synth.h"

namespace playqrt {

// Advances voices 0..LastVoice by `count` output samples and writes them to
// `lr`, one stereo frame each: left, then right, as host-order signed
// 16-bit values (the low 16 bits of the unclamped sums). When `scope` is not null,
// the left values are also stored there, one per sample. When `shares` is
// not null, shares[v] (when not null, for voices 0..LastVoice) receives
// voice v's own share of each sample, 2 x count host-order values (left,
// right), and `lr` may be null; the samples are then the 16-bit sums of the
// shares.
//
// Every sample is exactly what advancing the voices one sample at a time
// gives; a run is rendered in one call only because the registers do not
// change within it.
void RenderFrames(Synth& synth, int16_t* lr, uint32_t count, int16_t* scope = nullptr,
                  int16_t* const* shares = nullptr);

}  // namespace playqrt
