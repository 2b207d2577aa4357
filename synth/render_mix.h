#pragma once

// The second half of RenderFrames: from the recorded wave samples of every
// voice (render_waves.h) to output samples. Each voice's smoothing step,
// its share ((output - 128) x volume, shifted for each channel) and the
// sums of the shares.
//
// The smoothing step is a recurrence in time but independent across
// voices, and the rest is independent in both, so the eight voices of a
// sample are worked on side by side, each in a 16-bit lane:
//   - output + floor((w - output) x (s + 1) / 256) is
//     floor((output x (255 - s) + w x (s + 1)) / 256), whose numerator lies
//     in 0..65280: two 16-bit multiplies, an add and a logical shift.
//     Without smoothing (s = 255) it is the wave sample itself.
//   - with x = volume x (output - 128) in -32640..32385, u = x + 32768 is an
//     unsigned 16-bit value, and for a shift of 1 to 15 the high half of
//     u x 2^(16 - shift) is floor(x / 2^shift) + 2^(15 - shift): one
//     multiply per channel, and the sum of the constant 2^(15 - shift) of
//     every voice comes off the channel's sum once. A shift of 0 takes u
//     itself (and 2^15 comes off); a shift of 16 gives the same 0 or -1 as
//     one of 15 for any x, so it is taken as 15.
// Only the low 16 bits of each channel's sum are kept, so all of it is
// exact in 16-bit lanes.

#include <cstdint>

#include "synth/kernel_targets.h"
#include "synth/render_kernels.h"
#include "synth/synth.h"

namespace playqrt {

// The mixer's state for one run: what the kernels read of voices
// 0..LastVoice (the other lanes add 0), and the smoothed outputs they carry
// from sample to sample.
struct MixerLanes {
  alignas(16) uint16_t output[MaxVoices];
  alignas(16) uint16_t keep[MaxVoices];    // 255 - smoothing
  alignas(16) uint16_t take[MaxVoices];    // smoothing + 1
  alignas(16) uint16_t volume[MaxVoices];
  alignas(16) uint16_t offset[MaxVoices];  // 32768 - 128 x volume, modulo 2^16
  // Per channel (left, right): the multiplier 2^(16 - shift), or 0 with
  // the mask 0xFFFF for a shift of 0.
  alignas(16) uint16_t scale[2][MaxVoices];
  alignas(16) uint16_t whole[2][MaxVoices];
  uint16_t bias[2];  // the sum of 2^(15 - shift) over the voices
};

// The mixer kernels of each set (MixKernel in render_kernels.h). Each
// reads the rows up to 63 entries past n.
void MixPortable(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr);  // render_mix.cpp
#if defined(__SSE2__)
void MixSse2(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr);  // render_mix.cpp
#endif
#if PLAYQRT_HAVE_X86_KERNELS
void MixAvx2(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr);    // render_mix_avx2.cpp
void MixAvx512(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr);  // render_mix_avx512.cpp
#endif

// The same that also give every voice's share (MixSharesKernel). The AVX2
// set takes the SSE2 one.
void MixSharesPortable(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr,
                       int16_t* const* shares);  // render_mix_shares.cpp
#if defined(__SSE2__)
void MixSharesSse2(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr,
                   int16_t* const* shares);  // render_mix_shares.cpp
#endif
#if PLAYQRT_HAVE_X86_KERNELS
void MixSharesAvx512(MixerLanes& lanes, const uint8_t* const* wave, uint32_t n, int16_t* lr,
                     int16_t* const* shares);  // render_mix_shares_avx512.cpp
#endif

class VoiceMixer {
 public:
  // The lanes of the synth's voices, mixed by its set's kernel.
  explicit VoiceMixer(const Synth& synth);

  // Mixes n samples: wave[v][k] is voice v's wave sample of sample k.
  // Writes n stereo frames to lr: left, then right.
  void Mix(const uint8_t* const* wave, uint32_t n, int16_t* lr) { mix_(lanes_, wave, n, lr); }

  // Mix, and also each voice's own share of every sample
  // (render_mix_shares.cpp): shares[v], when not null, receives 2 x n
  // values, the voice's left and right share; lr, when not null, the mix,
  // which is the 16-bit sum of the shares. Only voices 0..LastVoice may
  // have a destination.
  void MixShares(const uint8_t* const* wave, uint32_t n, int16_t* lr, int16_t* const* shares) {
    mixShares_(lanes_, wave, n, lr, shares);
  }

  // The outputs after the last sample mixed, back into the voices in use.
  void StoreOutputs(Synth& synth) const;

 private:
  MixKernel mix_;
  MixSharesKernel mixShares_;
  int lastVoice_;
  MixerLanes lanes_;
};

}  // namespace playqrt
