#pragma once

// The decoder's output as one line of samples: the song's first pass, then
// its loop section as often as it repeats. A position on that line is where
// a seek lands, and a place in the song (pass, frame, samples into the
// frame) is how the library is put there.

#include <cstdint>

#include "playqrt/playqrt.h"

namespace playqrt::gst {

struct SongTimeline {
  uint64_t SamplesPerFrame = 0;
  uint32_t FrameCount = 0;
  uint32_t LoopFrame = 0;   // where a repeat resumes: 0 when the header's is past the end
  uint64_t Length = 0;      // samples of the first pass
  uint64_t LoopLength = 0;  // samples of each repeat
};

inline constexpr uint64_t EndlessStream = UINT64_MAX;

SongTimeline MakeTimeline(const qrt_info& info);

// Samples of the whole stream when the loop section plays `repeats` times
// after the first pass; EndlessStream for a negative count.
uint64_t StreamLength(const SongTimeline& timeline, int64_t repeats);

struct SongPlace {
  uint64_t Pass = 0;   // 0: the first pass, n: the nth repeat
  uint32_t Frame = 0;  // the song frame that holds the sample
  uint64_t Skip = 0;   // samples of that frame before the sample
};

SongPlace Locate(const SongTimeline& timeline, uint64_t sample);

// How many times the song has reached its end once `played` samples have
// been rendered. The song reaches its end when its last frame begins, so a
// repeat count set during the last frame of a pass counts from the end of
// the next one.
uint64_t EndsReached(const SongTimeline& timeline, uint64_t played);

// A new repeat count for a stream that is playing. The stream then holds
// the first pass and `Repeats` loop passes (-1: endless); the count given
// covers the whole stream, but a pass that has begun always plays to its
// end. The library is told in one of two ways: SetCount gives it `Count`,
// its own count from its next end; Reposition is needed when the last frame
// of the pass has already begun and the library has decided the other way
// whether to loop. Nothing is needed once the stream has played out: the
// next seek starts it with the new count.
struct RepeatChange {
  enum class Action { Nothing, SetCount, Reposition };
  int64_t Repeats = 0;
  Action Do = Action::Nothing;
  int Count = 0;
};

// `repeats`: the stream's loop passes until now; `wanted`: the new count;
// `next`: the stream's next sample; `played`: the samples the library has
// rendered (`next` less those it still has to render and drop, which lie in
// the same frame).
RepeatChange ChangeRepeats(const SongTimeline& timeline, int64_t repeats, int wanted, uint64_t next, uint64_t played);

// The library's count from its next end for a song put at `place` of a
// stream with `repeats` loop passes (-1 stays -1).
int RemainingRepeats(int64_t repeats, const SongPlace& place);

}  // namespace playqrt::gst
