#pragma once

// What the player shows of the running engine. The scope is the player's
// own tap on the rendered sound; the engine writes into it when one is set.

#include <array>
#include <cstdint>

#include "synth/synth.h"

namespace playqrt {

inline constexpr uint32_t ScopeCapacity = 65536;
// PlayTime counts 1/300000 seconds over the whole run and stops just under
// 100 minutes.
inline constexpr uint32_t PlayTimeUnitsPerSecond = 300000;
inline constexpr uint32_t PlayTimeLimit = 1799999999;

// The left values of the last render call of the audio device, entry k for
// its k-th output sample; a longer call keeps its first ScopeCapacity.
struct ScopeTap {
  std::array<int16_t, ScopeCapacity> Buffer{};
  uint32_t Length = 2048;
};

// Copied in one piece, so that a picture never mixes two states.
struct DisplaySnapshot {
  playqrt::CurrentFrame CurrentFrame{};
  std::array<Voice, MaxVoices> Voices{};
  uint8_t LastVoice = 0;
  uint32_t PlayTime = 0;
  std::array<int16_t, ScopeCapacity> ScopeBuffer{};
  uint32_t ScopeLength = 0;
};

}  // namespace playqrt
