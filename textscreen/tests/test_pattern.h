#pragma once

#include "textscreen/text_screen.h"

namespace playqrt {

// A screen that shows every text colour as foreground on every background,
// the shades and blocks, all box-drawing characters in boxes and alone,
// half-block plots, the whole font, and one pixel put straight into the frame.
// The window test draws it in a real window and computes the expected
// screenshot from it.
void DrawTestPattern(TextScreen& screen);

// The pixel drawn straight into the frame buffer, after the first present.
inline constexpr int PatternPixelX = 8 * 70 + 4;
inline constexpr int PatternPixelY = 8 * 45 + 4;

}  // namespace playqrt
