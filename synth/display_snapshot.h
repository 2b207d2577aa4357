#pragma once

// What the player draws of the running engine, copied in one piece so that
// a picture never mixes two states.

#include <array>
#include <cstdint>

#include "synth/synth.h"

namespace playqrt {

struct DisplaySnapshot {
  playqrt::CurrentFrame CurrentFrame{};
  std::array<Voice, MaxVoices> Voices{};
  uint8_t LastVoice = 0;
  uint32_t PlayTime = 0;
  std::array<int16_t, ScopeCapacity> ScopeBuffer{};
  uint32_t ScopeLength = 0;
};

// Copies the display state. While the audio thread renders, the player
// calls it under the audio lock; it allocates nothing and copies only the
// scope samples in use.
void TakeDisplaySnapshot(const Synth& synth, DisplaySnapshot& snapshot);

}  // namespace playqrt
