#pragma once

// The states an engine passes through when it plays a song from its start,
// kept at every Interval-th frame's tick so that an exact seek has to render
// silently from the nearest earlier one only.
//
// A point holds what the render carries from one tick to the next and the
// tick does not rewrite: the voices in use (their running fields, and the
// registers, since a CQV frame may keep the previous wave slot) and the play
// time. Everything else a seek needs is known from the frame: the position,
// the end flag (clear), SamplesLeft (0 at a tick). Voices above LastVoice
// never change while a song plays, the song and the tables are shared, and
// the mutes only set the volume registers, which every tick rewrites.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "synth/voice.h"

namespace playqrt {

class SeekPoints {
 public:
  // Frames from one point to the next for a song: about 2 seconds of song
  // time (the render a seek may need), at least 16 frames (the memory of a
  // very slow song), at most 1024 (the ticks of a very fast one).
  static uint32_t IntervalFor(uint32_t frameRate);

  // Starts afresh for a song of `frameCount` frames with `voices` voices in
  // use; point 0, the song's start, is `origin`, from which the first tick
  // comes after `samplesLeft` samples. Allocates nothing.
  void Start(uint32_t frameCount, uint32_t frameRate, std::span<const Voice> origin, uint32_t playTime,
             uint32_t samplesLeft);
  // Room for every point of the song, so that Store never allocates. May
  // throw std::bad_alloc; without room, Store keeps nothing.
  void Reserve();
  // Forgets every point but the song's start.
  void KeepOrigin();

  uint32_t Interval() const { return interval_; }
  size_t Count() const { return playTimes_.size(); }
  // Point k is the state at the tick of frame k x Interval.
  uint32_t FrameOf(size_t k) const { return static_cast<uint32_t>(k) * interval_; }
  // The next point in order is due at the tick of `frame`, and there is room.
  bool Due(uint32_t frame) const { return frame % interval_ == 0 && frame / interval_ == Count() && HasRoom(); }
  void Store(std::span<const Voice> voices, uint32_t playTime);

  std::span<const Voice> Voices(size_t k) const { return {voices_.data() + k * voiceCount_, voiceCount_}; }
  uint32_t PlayTime(size_t k) const { return playTimes_[k]; }
  // Output samples before the first tick: only point 0 may have them.
  uint32_t SamplesLeft(size_t k) const { return k == 0 ? originSamplesLeft_ : 0; }
  // Zeroes the phases at the song's start (the player does before it plays).
  void ResetOriginPhases();

  // The memory the points take once all are stored.
  size_t BytesForAll() const;

 private:
  bool HasRoom() const {
    return playTimes_.size() < playTimes_.capacity() && voices_.size() + voiceCount_ <= voices_.capacity();
  }

  uint32_t interval_ = 1;
  size_t voiceCount_ = 0;
  size_t pointsForAll_ = 0;
  uint32_t originSamplesLeft_ = 0;
  std::vector<Voice> voices_;        // voiceCount_ per point
  std::vector<uint32_t> playTimes_;  // one per point
};

}  // namespace playqrt
