/*
 * Maps samples of a whole stream onto the song's frames using only the header info. The first pass
 * spans Length samples, and each repeat adds LoopLength by replaying from LoopFrame to the end.
 * Locate turns a sample into pass, frame and skip, and StreamLength sizes the stream for a repeat
 * count. ChangeRepeats weighs a new count against the passes begun and the song ends already
 * rendered.
 */
#include "gst/song_timeline.h"

#include <algorithm>
#include <climits>

namespace playqrt::gst {

SongTimeline MakeTimeline(const qrt_info& info) {
  SongTimeline t;
  // A zero frame rate makes Locate return its default place.
  t.SamplesPerFrame = info.frame_rate == 0 ? 0 : info.sample_rate / info.frame_rate;
  t.FrameCount = info.frame_count;
  // A loop frame past the song's end loops from frame 0.
  t.LoopFrame = info.loop_frame < info.frame_count ? info.loop_frame : 0;
  t.Length = info.length;
  t.LoopLength = uint64_t{t.FrameCount - t.LoopFrame} * t.SamplesPerFrame;
  return t;
}

uint64_t StreamLength(const SongTimeline& t, int64_t repeats) {
  if (repeats < 0) return EndlessStream;
  const uint64_t count = static_cast<uint64_t>(repeats);
  // Counts that would reach EndlessStream saturate to it, so finite lengths stay below it.
  if (t.LoopLength != 0 && count > (EndlessStream - 1 - t.Length) / t.LoopLength) return EndlessStream;
  return t.Length + count * t.LoopLength;
}

SongPlace Locate(const SongTimeline& t, uint64_t sample) {
  SongPlace place;
  if (t.SamplesPerFrame == 0) return place;
  uint64_t intoPass = sample;
  uint64_t firstFrame = 0;
  // E.g. 10 samples per frame, Length 1000, LoopFrame 60, LoopLength 400: sample 1450 is pass 2,
  // frame 65, skip 0.
  if (sample >= t.Length && t.LoopLength != 0) {
    place.Pass = 1 + (sample - t.Length) / t.LoopLength;
    intoPass = (sample - t.Length) % t.LoopLength;
    firstFrame = t.LoopFrame;
  }
  place.Frame = static_cast<uint32_t>(firstFrame + intoPass / t.SamplesPerFrame);
  place.Skip = intoPass % t.SamplesPerFrame;
  return place;
}

uint64_t EndsReached(const SongTimeline& t, uint64_t played) {
  if (t.Length < t.SamplesPerFrame || t.LoopLength == 0) return 0;
  // The last frame's tick of the first pass is sample Length - SamplesPerFrame;
  // every repeat's comes one LoopLength later.
  const uint64_t firstEndTick = t.Length - t.SamplesPerFrame;
  if (played <= firstEndTick) return 0;
  // With those numbers the first end tick is 990: played 991 counts one end, 1391 counts two.
  return 1 + (played - 1 - firstEndTick) / t.LoopLength;
}

namespace {

int ClampCount(int64_t count) { return count < 0 ? -1 : static_cast<int>(std::min<int64_t>(count, INT_MAX)); }

}  // namespace

RepeatChange ChangeRepeats(const SongTimeline& t, int64_t repeats, int wanted, uint64_t next, uint64_t played) {
  RepeatChange change;
  if (next >= StreamLength(t, repeats)) {
    change.Repeats = wanted;
    return change;
  }
  const uint64_t pass = Locate(t, next).Pass;
  const int64_t current = static_cast<int64_t>(pass);
  change.Repeats = wanted < 0 ? -1 : std::max<int64_t>(wanted, current);
  const uint64_t ends = EndsReached(t, played);
  // This pass's end is already counted, so only a switch between looping and stopping needs a
  // reposition.
  if (ends > pass) {
    const bool loopedBefore = repeats < 0 || repeats > current;
    const bool loopsNow = change.Repeats < 0 || change.Repeats > current;
    if (loopedBefore != loopsNow) {
      change.Do = RepeatChange::Action::Reposition;
    } else if (loopsNow) {
      change.Do = RepeatChange::Action::SetCount;
      change.Count = ClampCount(change.Repeats < 0 ? -1 : change.Repeats - static_cast<int64_t>(ends));
    }
    return change;
  }
  change.Do = RepeatChange::Action::SetCount;
  change.Count = ClampCount(change.Repeats < 0 ? -1 : change.Repeats - current);
  return change;
}

int RemainingRepeats(int64_t repeats, const SongPlace& place) {
  if (repeats < 0) return -1;
  // Passes before the current one are spent, leaving none below zero.
  return ClampCount(std::max<int64_t>(0, repeats - static_cast<int64_t>(place.Pass)));
}

}  // namespace playqrt::gst
