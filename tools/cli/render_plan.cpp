#include "tools/cli/render_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qrtcli {

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t SecondsToFrames(double seconds, unsigned sampleRate) {
  return static_cast<uint64_t>(std::llround(seconds * sampleRate));
}

// value * numerator / denominator rounded half away from zero, with
// numerator <= denominator; 128 bits hold the product for any fade length.
int16_t ScaleRounded(int16_t value, uint64_t numerator, uint64_t denominator) {
  const bool negative = value < 0;
  const uint64_t magnitude = static_cast<uint64_t>(negative ? -static_cast<int32_t>(value) : value);
  using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(magnitude) * numerator;
  const uint64_t scaled = static_cast<uint64_t>((product * 2 + denominator) / (static_cast<Wide>(denominator) * 2));
  return static_cast<int16_t>(negative ? -static_cast<int32_t>(scaled) : static_cast<int32_t>(scaled));
}

}  // namespace

RenderPlan MakeRenderPlan(uint64_t total, std::optional<double> lengthSeconds, double fadeSeconds, unsigned sampleRate,
                          uint64_t startFrames) {
  RenderPlan plan;
  const uint64_t natural = total == kMax ? kMax : total - std::min(total, startFrames);
  plan.frames = natural;
  if (lengthSeconds) plan.frames = std::min(natural, SecondsToFrames(*lengthSeconds, sampleRate));
  plan.fadeFrames = std::min(plan.frames, SecondsToFrames(fadeSeconds, sampleRate));
  return plan;
}

uint64_t FrameAtTime(double seconds, unsigned frameRate) {
  // The nudge keeps a time written in decimals on its frame: 1.3 s at 50
  // frames per second is frame 65, although 1.3 x 50 is 64.99999... in binary.
  return static_cast<uint64_t>(std::floor(seconds * frameRate + 1e-9));
}

void ApplyFade(int16_t* lr, size_t frames, uint64_t first, const RenderPlan& plan) {
  if (plan.fadeFrames == 0) return;
  const uint64_t fadeStart = plan.frames - plan.fadeFrames;
  if (first + frames <= fadeStart) return;
  for (size_t i = 0; i < frames; ++i) {
    const uint64_t at = first + i;
    if (at < fadeStart) continue;
    const uint64_t k = at - fadeStart;
    const uint64_t numerator = k < plan.fadeFrames ? plan.fadeFrames - k : 0;
    lr[2 * i] = ScaleRounded(lr[2 * i], numerator, plan.fadeFrames);
    lr[2 * i + 1] = ScaleRounded(lr[2 * i + 1], numerator, plan.fadeFrames);
  }
}

}  // namespace qrtcli
