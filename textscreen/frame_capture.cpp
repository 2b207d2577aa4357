/*
 * Keeps the mode and a copy of each frame shown, and turns a frame of palette indexes into RGB or
 * RGBA bytes.
 */
#include "textscreen/frame_capture.h"

#include <algorithm>

namespace playqrt {

bool FrameCapture::SetMode(bool fullscreen, const Palette& palette) {
  fullscreen_ = fullscreen;
  palette_ = palette;
  return true;
}

// Reads exactly FrameBytes bytes from frame.
void FrameCapture::ShowFrame(const uint8_t* frame) { std::copy_n(frame, FrameBytes, frame_.begin()); }

void FrameToPixels(const uint8_t* frame, const Palette& palette, int channels, uint8_t* pixels) {
  for (int i = 0; i < FrameBytes; ++i, pixels += channels) {
    const PaletteColour& c = palette[frame[i]];
    pixels[0] = c.r;
    pixels[1] = c.g;
    pixels[2] = c.b;
    if (channels == 4) pixels[3] = 255;
  }
}

}  // namespace playqrt
