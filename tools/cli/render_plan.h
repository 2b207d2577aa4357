#pragma once

// How many sample frames a render writes and which of them fade out, from
// the library's timeline of the song and the options. Everything is known before the first
// sample, so a streamed WAV header is right the first time and the fade can
// start at the right sample.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qrtcli {

struct RenderPlan {
  uint64_t frames = 0;      // sample frames to write
  uint64_t fadeFrames = 0;  // the last fadeFrames of them fade out
};

// `total`: the library's whole length for the repeat count set
// (qrt_timeline.total; QRT_FOREVER, which is UINT64_MAX, needs a length).
// The render begins `startFrames` sample frames into the timeline (a
// --start) and the length counts from there. Lengths and fades in seconds
// are rounded to the nearest sample frame; a fade longer than the render
// fades the whole render.
RenderPlan MakeRenderPlan(uint64_t total, std::optional<double> lengthSeconds, double fadeSeconds, unsigned sampleRate,
                          uint64_t startFrames = 0);

// The song frame that holds the time `seconds` (counted from the song's
// start): floor(seconds x frameRate).
uint64_t FrameAtTime(double seconds, unsigned frameRate);

// Applies the fade to a block of interleaved stereo samples whose first
// frame is frame `first` of the render: the k-th of the F fading frames is
// scaled by (F - k) / F, rounded to the nearest integer, so the fade starts
// at full level and reaches silence just after the last frame.
void ApplyFade(int16_t* lr, size_t frames, uint64_t first, const RenderPlan& plan);

}  // namespace qrtcli
