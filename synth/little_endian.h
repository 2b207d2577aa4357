#pragma once

// The engine writes its samples as host-order 16-bit values; WAV files and
// the player's audio device take them as little-endian bytes. The edges
// that hand samples on as bytes turn them here, in place: nothing to do on
// a little-endian host.

#include <bit>
#include <cstdint>
#include <span>

namespace playqrt {

inline void StoreLittleEndian(std::span<int16_t> values) {
  if constexpr (std::endian::native == std::endian::big) {
    for (int16_t& v : values) {
      const auto u = static_cast<uint16_t>(v);
      v = static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
    }
  }
}

}  // namespace playqrt
