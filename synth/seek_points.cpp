#include "synth/seek_points.h"

#include <algorithm>

namespace playqrt {

uint32_t SeekPoints::IntervalFor(uint32_t frameRate) { return std::clamp<uint32_t>(2 * frameRate, 16, 1024); }

void SeekPoints::Start(uint32_t frameCount, uint32_t frameRate, std::span<const Voice> origin, uint32_t playTime,
                       uint32_t samplesLeft) {
  interval_ = IntervalFor(frameRate);
  voiceCount_ = origin.size();
  pointsForAll_ = frameCount == 0 ? 1 : (frameCount - 1) / interval_ + 1;
  originSamplesLeft_ = samplesLeft;
  voices_.clear();
  playTimes_.clear();
  // The capacity of the previous song may not hold the origin; Store never
  // allocates, so the origin is put in the way that may.
  voices_.insert(voices_.end(), origin.begin(), origin.end());
  playTimes_.push_back(playTime);
}

void SeekPoints::Reserve() {
  voices_.reserve(pointsForAll_ * voiceCount_);
  playTimes_.reserve(pointsForAll_);
}

void SeekPoints::KeepOrigin() {
  voices_.resize(voiceCount_);
  playTimes_.resize(1);
}

void SeekPoints::Store(std::span<const Voice> voices, uint32_t playTime) {
  voices_.insert(voices_.end(), voices.begin(), voices.end());
  playTimes_.push_back(playTime);
}

void SeekPoints::ResetOriginPhases() {
  for (size_t v = 0; v < voiceCount_; ++v) voices_[v].phase = 0;
}

size_t SeekPoints::BytesForAll() const { return pointsForAll_ * (voiceCount_ * sizeof(Voice) + sizeof(uint32_t)); }

}  // namespace playqrt
