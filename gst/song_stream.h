#pragma once

// One song as the decoder streams it: the file's bytes opened by the library
// at a chosen rate, a place on the song's whole timeline (the first pass,
// then the loop section once per repeat), the repeat count of the whole
// stream and the mutes. Plain C++ over the C API, without GStreamer: the
// element around it collects the bytes, negotiates the rate, pushes what
// Render gives and turns seeks and queries into samples.
//
// Not thread-safe: the element uses it from its streaming task, or with the
// task's lock held.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playqrt/playqrt.h"

namespace playqrt::gst {

class SongStream {
 public:
  // Opens the song file's bytes at `rate`, played once, nothing muted, at
  // its start. The bytes are kept to open the song again at another rate.
  // A QRT_ status; on failure the stream holds no song.
  int Open(std::vector<uint8_t> bytes, unsigned rate);
  bool IsOpen() const { return song_ != nullptr; }

  // Opens the song again at another rate (nothing happens for the same
  // one), with the same repeats and mutes, at its start: the caller
  // restarts it where it was, as a time. On failure (QRT_FRAME_RATE_TOO_HIGH
  // for a rate below the song's frame rate) the stream stays as it was.
  int SetRate(unsigned rate);
  unsigned Rate() const { return rate_; }

  // Sample frames of the whole stream; QRT_FOREVER when it loops forever.
  uint64_t Length() const;
  // The next sample frame Render gives.
  uint64_t Position() const { return qrt_tell_sample(song_.get()); }
  // Exact: the next sample is `sample`, as playing the stream from its
  // start gives it (in a repeat, the loop section as the song first reaches
  // it). At or beyond Length the stream has ended.
  void RestartAt(uint64_t sample);
  // Up to `frames` sample frames, interleaved; fewer only at the end.
  size_t Render(int16_t* lr, size_t frames);

  // The stream's repeat count from its start (-1: forever), as a new start
  // or a seek sets it: the stream restarts at its position with that many
  // passes of the loop section in all.
  void SetRepeats(int repeats);
  // A new repeat count while the stream plays, for the whole stream, but a
  // pass that has begun plays to its end: fewer repeats than the passes
  // begun end the stream with the pass that plays. What plays up to the
  // song's next end does not change (the first pass sample for sample;
  // a later one from the state the first pass reaches its place with).
  void ChangeRepeats(int wanted);
  // The count in force: -1 or the passes of the loop section in all.
  int Repeats() const { return repeats_; }

  // Bit v mutes voice v + 1, from the next song frame.
  void SetMute(unsigned mask);

  // What the header says, for the tags.
  bool Cqv() const { return info_.cqv != 0; }
  // The info text in UTF-8 (the library's code page 437 conversion).
  std::string InfoText() const;

 private:
  struct Closer {
    void operator()(qrt_song* song) const { qrt_close(song); }
  };

  qrt_timeline Timeline() const;
  // The pass `sample` lies in: 0 for the first, n for the nth repeat.
  uint64_t PassOf(uint64_t sample) const;

  std::vector<uint8_t> bytes_;
  std::unique_ptr<qrt_song, Closer> song_;
  qrt_info info_{};
  unsigned rate_ = 0;
  int repeats_ = 0;
  unsigned mute_ = 0;
};

}  // namespace playqrt::gst
