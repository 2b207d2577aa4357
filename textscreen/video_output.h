#pragma once

#include <cstdint>

#include "textscreen/palette.h"

namespace playqrt {

inline constexpr int FrameWidth = 640;
inline constexpr int FrameHeight = 400;
inline constexpr int FrameBytes = FrameWidth * FrameHeight;

// Where the text screen shows its frame: the SDL window in the program, a
// plain buffer in tests. Keeping SDL behind this lets the cell and pixel code
// run without a window.
class VideoOutput {
 public:
  virtual ~VideoOutput() = default;

  // Opens the 640x400 8-bit mode, in a window or full screen, and gives it
  // the palette. False when no surface could be had.
  virtual bool SetMode(bool fullscreen, const Palette& palette) = 0;

  // Shows a whole frame of FrameBytes palette indexes, rows FrameWidth apart.
  // Does nothing while there is no surface.
  virtual void ShowFrame(const uint8_t* frame) = 0;
};

// Copies a whole frame into pixels whose rows are `pitch` bytes apart: in one
// block when the rows are packed, row by row otherwise.
void CopyFrame(const uint8_t* frame, uint8_t* pixels, int pitch);

}  // namespace playqrt
