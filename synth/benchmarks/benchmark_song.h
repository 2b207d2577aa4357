#pragma once

// A demanding song for speed measurements: 8 voices under the CQV mapping,
// with sync, ring modulation, noise, the test bit and every level code in
// use, and registers that change in every frame.

#include <cstdint>
#include <random>
#include <vector>

namespace playqrt::benchmarks {

inline std::vector<uint8_t> BenchmarkSongBytes(uint32_t frames) {
  std::vector<uint8_t> b = {'C', 'Q', 'V', 0x18, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Pulse, triangle with ring, sawtooth with sync, noise, pulse with sync,
  // ring and sync together, sawtooth, triangle with ring; rotated among the
  // voices every 25 frames.
  const uint8_t controls[8] = {0x41, 0x15, 0x23, 0x81, 0x43, 0x17, 0x21, 0x15};
  std::mt19937 random(2024);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t v = 0; v < 8; ++v) {
      const uint8_t control = controls[(v + f / 25) % 8];
      const uint32_t levels = (f / 10 + v) % 16;  // every left and right code
      const uint32_t noise = (control & 0x80) ? 1 : 0;
      const uint32_t pitch = static_cast<uint32_t>((random() & 0xFF) | ((2 + random() % 6) << 8) | (noise << 11) | (levels << 12));
      b.push_back(static_cast<uint8_t>(pitch));
      b.push_back(static_cast<uint8_t>(pitch >> 8));
      b.push_back(static_cast<uint8_t>(random()));                      // pulse width
      b.push_back(static_cast<uint8_t>(control | (f % 97 == 0 ? 8 : 0)));  // now and then the test bit
      b.push_back(static_cast<uint8_t>(160 + random() % 96));           // volume
      b.push_back(static_cast<uint8_t>(random() % 2 ? 255 : 64 + random() % 192));  // smoothing
    }
  }
  return b;
}

}  // namespace playqrt::benchmarks
