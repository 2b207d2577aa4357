#pragma once

#include <array>
#include <cstdint>

namespace playqrt {

struct PaletteColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const PaletteColour&) const = default;
};

// The 256 colours of the 8-bit window: a 3-3-2 RGB cube, index bits rrrgggbb.
using Palette = std::array<PaletteColour, 256>;

Palette BuildPalette();

// The palette index of each of the 16 text colours. Rendering uses it, and so
// does whoever puts pixels into the frame buffer by hand.
inline constexpr std::array<uint8_t, 16> ColourMap = {0,   2,   16,  18,  128, 130, 144, 182,
                                                      109, 3,   28,  31,  224, 227, 252, 255};

}  // namespace playqrt
