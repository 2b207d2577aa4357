#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

  // The window's title (UTF-8); outputs without a window ignore it.
  virtual void SetTitle(const std::string& /*title*/) {}
};

// "playqrt - " and a song's or folder's name, made safe for a title.
std::string WindowTitle(std::string_view name);

// Copies a whole frame into pixels whose rows are `pitch` bytes apart: in one
// block when the rows are packed, row by row otherwise.
void CopyFrame(const uint8_t* frame, uint8_t* pixels, int pitch);

// The same, each pixel drawn as a `scale` x `scale` square (pixels hold
// FrameWidth * scale columns and FrameHeight * scale rows).
void CopyFrameScaled(const uint8_t* frame, uint8_t* pixels, int pitch, int scale);

}  // namespace playqrt
