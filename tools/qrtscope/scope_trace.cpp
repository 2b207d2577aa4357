#include "tools/qrtscope/scope_trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qrtscope {

double TriggeredStart(uint64_t end, size_t window, uint32_t phase, uint32_t increment, size_t history) {
  const double untriggered = static_cast<double>(end) - static_cast<double>(window);
  if (increment == 0) return untriggered;
  const double period = kPhaseCycle / increment;
  // The phase counts on past a cycle (it wraps at 2^32, not 2^24): only its
  // low 24 bits are the position in the current cycle.
  const double since = static_cast<double>(phase & 0xFFFFFFu) / increment;
  // The latest cycle start at or before end - window: that many whole
  // periods further back than the last one.
  const double back = since >= static_cast<double>(window) ? 0 : std::ceil((static_cast<double>(window) - since) / period);
  const double fromEnd = since + back * period;
  if (fromEnd > static_cast<double>(std::min<uint64_t>(history, end))) return untriggered;
  return static_cast<double>(end) - fromEnd;
}

void TraceHistory::Shift(size_t frames) {
  const size_t keep = samples_.size() - std::min(frames, samples_.size());
  std::memmove(samples_.data(), samples_.data() + (samples_.size() - keep), keep * sizeof(float));
  end_ += frames;
}

void TraceHistory::Append(const int16_t* lr, size_t frames) {
  // Only the newest Capacity() frames stay.
  const size_t skip = frames > samples_.size() ? frames - samples_.size() : 0;
  Shift(frames);
  const size_t count = frames - skip;
  float* out = samples_.data() + samples_.size() - count;
  for (size_t i = 0; i < count; ++i) out[i] = 0.5f * (static_cast<float>(lr[2 * (skip + i)]) + lr[2 * (skip + i) + 1]);
}

void TraceHistory::AppendSilence(size_t frames) {
  Shift(frames);
  const size_t count = std::min(frames, samples_.size());
  std::fill(samples_.end() - static_cast<std::ptrdiff_t>(count), samples_.end(), 0.0f);
}

}  // namespace qrtscope
