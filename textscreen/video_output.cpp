#include "textscreen/video_output.h"

#include <cstddef>
#include <cstring>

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

}  // namespace playqrt
