#pragma once

// The recent sound of one trace (a voice's share or the mix), and where the
// window a panel shows begins.
//
// A scope that looks for a rising edge in the samples jumps whenever a wave
// has more than one edge per cycle or its shape changes. The engine knows
// where each voice's cycle starts: its phase (2^24 a cycle) and the phase
// increment per sample, after the last rendered sample, give the samples
// since the last cycle start as phase / increment. The window begins on a
// cycle start, so a held note stands still on screen.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrtscope {

// One cycle in the engine's phase units.
inline constexpr double kPhaseCycle = 16777216.0;

// Where a window of `window` samples that ends at or before `end` (a sample
// position: the count rendered so far) begins, with a fraction: the latest
// cycle start that leaves the whole window rendered, assuming the pitch
// held over the last cycles. Without a pitch (increment 0) or when that
// start lies more than `history` samples back (a note too low for what is
// kept), it is simply end - window. Only the phase's low 24 bits count: the
// engine's phase runs on through 2^32.
double TriggeredStart(uint64_t end, size_t window, uint32_t phase, uint32_t increment, size_t history);

// The last `capacity` mono samples of a trace, (left + right) / 2.
class TraceHistory {
 public:
  explicit TraceHistory(size_t capacity) : samples_(capacity, 0.0f) {}

  // Appends `frames` interleaved stereo frames, dropping the oldest.
  void Append(const int16_t* lr, size_t frames);
  // Appends silence.
  void AppendSilence(size_t frames);

  size_t Capacity() const { return samples_.size(); }
  uint64_t End() const { return end_; }  // the sample position after the newest sample
  // The sample at `position`; 0 outside the last Capacity() samples (before
  // the song's first sample, a window that reaches back too far).
  float At(int64_t position) const {
    const auto end = static_cast<int64_t>(end_);
    if (position < 0 || position >= end || end - position > static_cast<int64_t>(samples_.size())) return 0.0f;
    return samples_[samples_.size() - static_cast<size_t>(end - position)];
  }

 private:
  void Shift(size_t frames);

  std::vector<float> samples_;  // oldest first; the newest is at the back
  uint64_t end_ = 0;
};

}  // namespace qrtscope
