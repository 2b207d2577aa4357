#pragma once

// The voice engine's per-sample definition, written out step by step with
// no attempt at speed. The engine renders whole runs at once; the tests
// hold it to this.

#include <array>
#include <cstdint>

#include "synth/custom_wave.h"
#include "synth/synth_tables.h"
#include "synth/voice.h"

namespace playqrt::testing {

struct StereoSample {
  int16_t left;
  int16_t right;
  bool operator==(const StereoSample&) const = default;
};

// When `shares` is given, entry v receives voice v's own addends to the
// sums (zero for the voices above lastVoice).
inline StereoSample ReferenceRenderSample(std::array<Voice, 8>& voices, int lastVoice, const SynthTables& tables,
                                          const std::array<WaveSlot, 2>& waves,
                                          std::array<StereoSample, 8>* shares = nullptr) {
  if (shares) shares->fill({});
  int32_t left = 0;
  int32_t right = 0;
  for (int v = 0; v <= lastVoice; ++v) {
    Voice& x = voices[v];
    x.phase += x.increment;
    uint8_t p = static_cast<uint8_t>(x.phase >> 16);
    x.wrapped = 0;
    if ((x.lastPhaseByte & 0x80) && !(p & 0x80)) {
      x.activePulseWidth = x.pulseWidth;
      x.wrapped = 1;
    }
    if (x.ringSource != NoSource) p = static_cast<uint8_t>((p & 0x7F) | (voices[x.ringSource].waveSample & 0x80));
    if (x.syncSource != NoSource && voices[x.syncSource].wrapped) {
      x.phase = 0;
      p = 0;
    }
    x.lastPhaseByte = p;
    const uint8_t i = x.noise ? tables.NoiseTable[x.phase >> 20] : p;
    x.waveSample = waves[x.wave][tables.Warp(i, x.activePulseWidth)];
    const int diff = (x.waveSample - x.output) * (x.smoothing + 1);
    // Floor division by 256, written without shifts.
    const int step = diff >= 0 ? diff / 256 : -((-diff + 255) / 256);
    x.output = static_cast<uint8_t>(x.output + step);
    const int32_t s = x.volume * (x.output - 128);
    auto floorShift = [](int32_t value, int shift) {
      const int32_t d = int32_t{1} << shift;
      return value >= 0 ? value / d : -((-value + d - 1) / d);
    };
    left += floorShift(s, x.leftShift);
    right += floorShift(s, x.rightShift);
    if (shares) {
      (*shares)[v] = {static_cast<int16_t>(floorShift(s, x.leftShift)), static_cast<int16_t>(floorShift(s, x.rightShift))};
    }
  }
  return {static_cast<int16_t>(left), static_cast<int16_t>(right)};
}

}  // namespace playqrt::testing
