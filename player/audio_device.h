#pragma once

// The sound output the player plays through. SDL's device in the program
// (SdlAudioDevice); tests use a device that renders on the test's own thread.

#include <cstdint>
#include <string>

#include "synth/engine.h"

namespace playqrt {

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Opens the output for 16-bit little-endian stereo at the engine's rate in
  // buffers of 2048 sample frames, with FillAudioBuffer as the callback. The
  // device opens paused. False when it cannot be opened.
  virtual bool Open(Engine& engine) = 0;
  // Why the last Open failed.
  virtual std::string ErrorText() = 0;
  virtual void Pause(bool paused) = 0;
  // Stops the callback for good; after it returns RenderAudio no longer runs.
  // A device that is still open when it is destroyed closes then.
  virtual void Close() = 0;
  // While locked the callback does not run: the main thread copies state
  // the audio thread writes, or swaps in a wave slot.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// The device's callback (sdl_audio_device.cpp): `engine` is the Engine;
// fills `stream` (aligned for 16-bit values) with len / 4 stereo frames of
// the engine's RenderAudio as little-endian bytes, and leaves the last
// len % 4 bytes untouched.
void FillAudioBuffer(void* engine, uint8_t* stream, int len);

class AudioLock {
 public:
  explicit AudioLock(AudioDevice& device) : device_(device) { device_.Lock(); }
  ~AudioLock() { device_.Unlock(); }
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;

 private:
  AudioDevice& device_;
};

}  // namespace playqrt
