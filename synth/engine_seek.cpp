// Exact seeks: the state of continuous play at a frame's tick, restored from
// the nearest seek point and rendered forward without output.
//
// What that state is: the voices in use (Synth::Voices, all fields), the
// play time, the position and the end flag, SamplesLeft and the repeat
// count. It depends on the sample rate (the engine's), the song, the state
// the engine had when the song was loaded, the fold option at every tick
// and the wave slots. It does not depend on the mutes (a muted voice gets
// volume 0, which only scales its share of the mix: its oscillator and its
// smoothed output run on) nor on the repeat count (a frame is first reached
// before the song's first end). The frame records (CurrentFrame) are
// fetched anew by the tick; the working memory of the render (the wave
// record, the mixer's lanes) holds nothing from one render call to the next.

#include <algorithm>
#include <array>
#include <new>

#include "synth/engine.h"
#include "synth/render_frames.h"

namespace playqrt {

void Engine::StoreSeekPointIfDue() {
  if (seekPoints_.Due(position_.load(std::memory_order_relaxed))) {
    seekPoints_.Store(std::span(synth_.Voices.data(), song_.VoiceCount), playTime_);
  }
}

void Engine::TickOnPath() {
  const uint32_t position = position_.load(std::memory_order_relaxed);
  // A fold option other than the points' makes another path from here on.
  if (position != pathFrame_ || PulseFold() != seekPointsFold_) {
    pathFrame_ = OffPath;
  } else {
    StoreSeekPointIfDue();
  }
  FrameTick();
  samplesLeft_ = TickInterval();
  // A loop or a jump leaves the path; so does the end, which no later tick
  // of the first pass follows.
  if (pathFrame_ != OffPath) {
    pathFrame_ = position_.load(std::memory_order_relaxed) == position + 1 ? position + 1 : OffPath;
  }
}

void Engine::PlaySilentlyTo(uint32_t frame) {
  std::array<int16_t, 2 * 2048> scratch;
  for (;;) {
    if (samplesLeft_ == 0) {
      if (position_.load(std::memory_order_relaxed) == frame) return StoreSeekPointIfDue();
      TickOnPath();
    }
    const uint32_t run = std::min<uint32_t>(samplesLeft_, scratch.size() / 2);
    RenderFrames(synth_, scratch.data(), run, nullptr);
    samplesLeft_ -= run;
  }
}

void Engine::Seek(uint32_t frame) {
  if (!hasSong_ || frame >= song_.FrameCount) return Cue(frame);
  if (PulseFold() != seekPointsFold_) {
    seekPoints_.KeepOrigin();
    seekPointsFold_ = PulseFold();
    pathFrame_ = OffPath;
  }
  try {
    seekPoints_.Reserve();
  } catch (const std::bad_alloc&) {
    // Without room the seek renders from the nearest point there is.
  }
  ended_.store(false, std::memory_order_relaxed);
  repeatsLeft_ = repeat_;

  const size_t k = std::min<size_t>(frame / seekPoints_.Interval(), seekPoints_.Count() - 1);
  // Going on from where the engine stands is shorter when it is on the path
  // between that point and the frame.
  const uint32_t position = position_.load(std::memory_order_relaxed);
  const bool goOn = pathFrame_ == position && position <= frame && position > seekPoints_.FrameOf(k);
  if (!goOn) {
    const std::span<const Voice> voices = seekPoints_.Voices(k);
    std::copy(voices.begin(), voices.end(), synth_.Voices.begin());
    playTime_ = seekPoints_.PlayTime(k);
    samplesLeft_ = seekPoints_.SamplesLeft(k);
    position_.store(seekPoints_.FrameOf(k), std::memory_order_relaxed);
    pathFrame_ = seekPoints_.FrameOf(k);
  }
  PlaySilentlyTo(frame);
  nextSample_ = uint64_t{frame} * song_.SamplesPerFrame;
}

}  // namespace playqrt
