#pragma once

#include "player/audio_device.h"

namespace playqrt {

// SDL's audio device (the one device of SDL 1.2's API). Needs SDL's audio
// sub-system started.
class SdlAudioDevice : public AudioDevice {
 public:
  SdlAudioDevice() = default;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  ~SdlAudioDevice() override { Close(); }

  bool Open(Engine& engine) override;
  std::string ErrorText() override;
  void Pause(bool paused) override;
  void Close() override;
  void Lock() override;
  void Unlock() override;

  // Whether an Open failed during the run: then a song was shown but not
  // heard, which play mode reports in its exit code.
  bool OpenFailed() const { return openFailed_; }

 private:
  bool open_ = false;
  bool openFailed_ = false;
};

}  // namespace playqrt
