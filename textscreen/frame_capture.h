#pragma once

// A video output that keeps the last frame shown instead of showing it: the
// web page turns it into canvas pixels, and tools write it to a picture
// file. Either way the picture is the one the window would show after the
// same presents.

#include <cstdint>
#include <vector>

#include "textscreen/palette.h"
#include "textscreen/video_output.h"

namespace playqrt {

class FrameCapture : public VideoOutput {
 public:
  bool SetMode(bool fullscreen, const Palette& palette) override;
  void ShowFrame(const uint8_t* frame) override;

  // FrameBytes palette indexes of the last frame shown (all 0 before).
  const std::vector<uint8_t>& Frame() const { return frame_; }
  const Palette& ModePalette() const { return palette_; }
  bool Fullscreen() const { return fullscreen_; }

 private:
  std::vector<uint8_t> frame_ = std::vector<uint8_t>(FrameBytes, 0);
  Palette palette_{};
  bool fullscreen_ = false;
};

// The frame's colours through the palette: `channels` bytes per pixel (3 for
// RGB, 4 for RGBA with an opaque alpha), rows FrameWidth pixels apart.
void FrameToPixels(const uint8_t* frame, const Palette& palette, int channels, uint8_t* pixels);

}  // namespace playqrt
