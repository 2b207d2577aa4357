#pragma once

// Where the samples go: the sound device (SDL's audio, sdl_output.cpp, the
// one file that knows SDL) or a WAV file that receives what would be heard.

#include <memory>
#include <stdexcept>
#include <string>

#include "tools/qrtplay/deck.h"

namespace qrtplay {

inline constexpr unsigned kSampleRate = 48000;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // The main thread holds the lock around every call into the deck while the
  // output is running.
  virtual void Lock() {}
  virtual void Unlock() {}
  // Moves playback on where the output does not do it by itself: the file
  // output renders and writes a block here.
  virtual void Pump() {}
  // Whether playback runs at the pace of a clock of its own (the device):
  // then the main loop waits for keys between its rounds; the file output
  // runs as fast as it can be written.
  virtual bool RealTime() const = 0;
  // Completes the output after the last song (the WAV file's sizes).
  virtual void Finish() {}
};

class DeckLock {
 public:
  explicit DeckLock(AudioOutput& output) : output_(output) { output_.Lock(); }
  ~DeckLock() { output_.Unlock(); }
  DeckLock(const DeckLock&) = delete;
  DeckLock& operator=(const DeckLock&) = delete;

 private:
  AudioOutput& output_;
};

// Opens SDL's audio (the driver from `driver`, else SDL_AUDIODRIVER, else
// SDL's choice) at 48000 Hz, 16-bit stereo, playing `deck`. Throws
// NoSoundDevice with SDL's reason.
std::unique_ptr<AudioOutput> OpenSdlOutput(Deck& deck, const std::string& driver);

class NoSoundDevice : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A WAV file (or "-", standard output) of 48000 Hz 16-bit stereo. A file is
// put in place at Finish; a stream's header gives the largest sizes, since
// the length is not known when it is written. Throws playqrt::FileFailure.
std::unique_ptr<AudioOutput> OpenWavOutput(Deck& deck, const std::string& target);

}  // namespace qrtplay
