/*
 * Cues the frame, clamped to the song's last, and renders one tick interval of stereo samples into
 * the reused scratch buffer.
 */
#include "web/src/held_frame.h"

#include <algorithm>

namespace playqrt::web {

void HoldAtFrame(Engine& engine, uint32_t frame, std::vector<int16_t>& scratch) {
  if (!engine.HasSong()) return;
  engine.Cue(std::min(frame, engine.LoadedSong().FrameCount - 1));
  scratch.resize(size_t{engine.TickInterval()} * 2);
  engine.RenderAudio(scratch.data(), engine.TickInterval());
}

}  // namespace playqrt::web
