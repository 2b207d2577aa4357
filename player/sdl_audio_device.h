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

 private:
  bool open_ = false;
};

}  // namespace playqrt
