#pragma once

#include <cstdint>

namespace playqrt {

// syncSource / ringSource value for a voice without such a source.
inline constexpr uint8_t NoSource = 255;

// One voice: the registers the frame clock rewrites every song frame, then
// the oscillator's running state, which carries over between frames and
// songs.
struct Voice {
  // Registers.
  uint32_t increment = 0;   // phase increment per output sample
  uint8_t pulseWidth = 0;   // takes effect at the voice's next wrap
  uint8_t volume = 0;
  uint8_t smoothing = 0;    // output moves (smoothing + 1) / 256 of the way per sample
  uint8_t syncSource = 0;   // voice whose wrap resets this phase, or NoSource
  uint8_t ringSource = 0;   // voice whose wave sample bit 7 replaces ours, or NoSource
  uint8_t wave = 0;         // wave slot 0 or 1
  uint8_t noise = 0;        // 1: wave position from the noise table
  // Running state.
  uint8_t output = 0;            // smoothed sample, 128 is the zero line
  uint8_t leftShift = 0;         // register: left attenuation, 0..16
  uint8_t rightShift = 0;        // register: right attenuation, 0..16
  uint8_t activePulseWidth = 0;  // pulseWidth as latched at the last wrap
  uint8_t lastPhaseByte = 0;     // after ring substitution and sync
  uint8_t waveSample = 0;        // before smoothing
  uint8_t wrapped = 0;           // 1 if the voice wrapped in the last sample
  uint32_t phase = 0;            // one cycle is 2^24; bits 16..23 are the phase byte

  bool operator==(const Voice&) const = default;
};

}  // namespace playqrt
