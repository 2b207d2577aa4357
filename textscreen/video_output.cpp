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

std::string WindowTitle(std::string_view name) { return "playqrt - " + TitleName(name); }

}  // namespace playqrt
