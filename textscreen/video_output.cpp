/*
 * Copies a finished frame of palette indexes into a surface's pixels, either as is or with each
 * pixel enlarged by a whole factor, and builds the window title; a scale of 1 or below falls back
 * to the plain copy.
 */
#include "textscreen/video_output.h"

#include <cstddef>
#include <cstring>

#include "hostio/shown_name.h"

namespace playqrt {

void CopyFrame(const uint8_t* frame, uint8_t* pixels, int pitch) {
  if (pitch == FrameWidth) {
    std::memcpy(pixels, frame, FrameBytes);
    return;
  }
  for (int y = 0; y < FrameHeight; ++y) {
    std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch, frame + y * FrameWidth, FrameWidth);
  }
}

void CopyFrameScaled(const uint8_t* frame, uint8_t* pixels, int pitch, int scale) {
  if (scale <= 1) {
    CopyFrame(frame, pixels, pitch);
    return;
  }
  const auto width = static_cast<size_t>(FrameWidth * scale);
  for (int y = 0; y < FrameHeight; ++y) {
    uint8_t* first = pixels + static_cast<ptrdiff_t>(y) * scale * pitch;
    const uint8_t* source = frame + y * FrameWidth;
    for (int x = 0; x < FrameWidth; ++x) std::memset(first + x * scale, source[x], static_cast<size_t>(scale));
    // The widened first row is copied down the other scale - 1 rows, so at scale 2 source row y
    // fills output rows 2y and 2y+1.
    for (int copy = 1; copy < scale; ++copy) std::memcpy(first + static_cast<ptrdiff_t>(copy) * pitch, first, width);
  }
}

std::string WindowTitle(std::string_view name) { return "playqrt - " + TitleName(name); }

}  // namespace playqrt
