#include "textscreen/palette.h"

namespace playqrt {

Palette BuildPalette() {
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    // Three bits give eight red and green levels from 0 to 255, rounded down;
    // two bits give the four blue levels 0, 85, 170, 255.
    palette[i].r = static_cast<uint8_t>((i >> 5) * 255 / 7);
    palette[i].g = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    palette[i].b = static_cast<uint8_t>((i & 3) * 85);
  }
  return palette;
}

}  // namespace playqrt
