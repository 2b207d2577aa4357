// The whole timeline of a song as Render plays it, and exact seeks on it.
//
// A repeat plays the loop section from the state the end of the previous
// pass left, which no seek point holds; rebuilding it would mean rendering
// every pass before. A seek into a later pass therefore starts the frame
// from the state of its first pass, as the seek points have it: the same
// frames, the same length, the same remaining repeats, with the voices'
// oscillators where the first pass has them.

#include <algorithm>
#include <array>

#include "synth/engine.h"

namespace playqrt {

SongTimeline Engine::Timeline() const {
  SongTimeline t;
  if (!hasSong_) return t;
  t.SamplesPerFrame = song_.SamplesPerFrame;
  t.LoopFrame = song_.LoopFrame;
  t.FirstPass = uint64_t{song_.FrameCount} * t.SamplesPerFrame;
  t.LoopLength = uint64_t{song_.FrameCount - song_.LoopFrame} * t.SamplesPerFrame;
  if (repeat_ < 0) {
    t.Total = EndlessTimeline;
  } else {
    // At most 2^30 frame bytes of 65535 samples, repeated up to 2^31 times:
    // a total beyond 64 bits is reached by nobody and counts as endless.
    const uint64_t repeats = static_cast<uint64_t>(repeat_);
    const bool fits = repeats <= (EndlessTimeline - 1 - t.FirstPass) / t.LoopLength;
    t.Total = fits ? t.FirstPass + repeats * t.LoopLength : EndlessTimeline;
  }
  return t;
}

void Engine::SeekSample(uint64_t sample) {
  if (!hasSong_) return;
  const SongTimeline t = Timeline();
  if (t.Total != EndlessTimeline && sample >= t.Total) {
    // The state of a song that has played to its end: nothing more to
    // render, the position past the last frame, the repeats used up.
    Cue(song_.FrameCount);
    repeatsLeft_ = PlayOnce;
    ended_.store(true, std::memory_order_relaxed);
    nextSample_ = t.Total;
    return;
  }
  uint64_t intoPass = sample;
  uint64_t firstFrame = 0;
  uint64_t pass = 0;
  if (sample >= t.FirstPass) {
    pass = 1 + (sample - t.FirstPass) / t.LoopLength;
    intoPass = (sample - t.FirstPass) % t.LoopLength;
    firstFrame = t.LoopFrame;
  }
  Seek(static_cast<uint32_t>(firstFrame + intoPass / t.SamplesPerFrame));
  // The song's end at this pass's last frame is still ahead: the repeats
  // that remain are those of the passes after this one. A pass beyond the
  // count is only reached for a total beyond 64 bits, where repeat_ is
  // large enough.
  if (repeat_ >= 0) repeatsLeft_ = static_cast<int>(uint64_t(repeat_) - std::min<uint64_t>(pass, uint64_t(repeat_)));

  std::array<int16_t, 2 * 2048> scratch;
  for (uint64_t skip = intoPass % t.SamplesPerFrame; skip > 0;) {
    const size_t got = Render(scratch.data(), static_cast<size_t>(std::min<uint64_t>(skip, scratch.size() / 2)));
    // Seek put the song before the tick of a frame of this pass: the frame
    // sounds its whole length, longer than the samples dropped.
    if (got == 0) break;
    skip -= got;
  }
  nextSample_ = sample;
}

}  // namespace playqrt
