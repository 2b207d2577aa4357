#pragma once

// How many sample frames a render writes and which of them fade out, from
// the song's header and the options. Everything is known before the first
// sample, so a streamed WAV header is right the first time and the fade can
// start at the right sample.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qrtcli {

struct SongTimeline {
  uint64_t onePass = 0;      // sample frames of the song played once
  uint64_t loopSection = 0;  // sample frames each repeat adds
};

// From the library's qrt_info fields: one pass lasts frame_count x
// samples-per-frame, each repeat adds (frame_count - loop) x
// samples-per-frame, where loop is loop_frame, or 0 when it is at or beyond
// the end.
SongTimeline MakeTimeline(unsigned sampleRate, unsigned frameRate, uint32_t frameCount, uint32_t loopFrame,
                          uint64_t onePass);

struct RenderPlan {
  uint64_t frames = 0;      // sample frames to write
  uint64_t fadeFrames = 0;  // the last fadeFrames of them fade out
};

// repeat -1 (endless) needs a length. The render begins `startFrames`
// sample frames into the timeline (a --start) and the length counts from
// there. Lengths and fades in seconds are rounded to the nearest sample
// frame; a fade longer than the render fades the whole render. Counts that
// would overflow saturate.
RenderPlan MakeRenderPlan(const SongTimeline& timeline, int repeat, std::optional<double> lengthSeconds,
                          double fadeSeconds, unsigned sampleRate, uint64_t startFrames = 0);

// The song frame that holds the time `seconds` (counted from the song's
// start): floor(seconds x frameRate).
uint64_t FrameAtTime(double seconds, unsigned frameRate);

// Applies the fade to a block of interleaved stereo samples whose first
// frame is frame `first` of the render: the k-th of the F fading frames is
// scaled by (F - k) / F, rounded to the nearest integer, so the fade starts
// at full level and reaches silence just after the last frame.
void ApplyFade(int16_t* lr, size_t frames, uint64_t first, const RenderPlan& plan);

}  // namespace qrtcli
