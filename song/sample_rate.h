#pragma once

#include <cstdint>

namespace playqrt {

// Every part of the program renders, plays and records at this one rate.
inline constexpr uint32_t SampleRate = 48000;

}  // namespace playqrt
