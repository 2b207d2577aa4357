#pragma once

#include <cstdint>

namespace playqrt {

// An engine renders natively at any rate in this range; the program plays
// and records at the default.
inline constexpr uint32_t DefaultSampleRate = 48000;
inline constexpr uint32_t MinSampleRate = 8000;
inline constexpr uint32_t MaxSampleRate = 65535;

}  // namespace playqrt
