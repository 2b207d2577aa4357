#pragma once

#include <string>
#include <vector>

#include "player/audio_device.h"

namespace playqrt {

// An audio device without a thread: the test calls Render (from the
// player's delay) to play the time that has passed, in the 8192-byte
// buffers of the real device. Records the player's calls in order.
class FakeAudioDevice : public AudioDevice {
 public:
  bool Open(Engine& engine) override {
    steps.push_back("open");
    if (!opens) return false;
    engine_ = &engine;
    paused_ = true;
    return true;
  }
  std::string ErrorText() override { return "Audio target 'nowhere' not available"; }
  void Pause(bool paused) override {
    steps.push_back(paused ? "pause" : "play");
    paused_ = paused;
  }
  void Close() override {
    steps.push_back("close");
    // The song must still be there: the callback reads it until now.
    songHeldAtClose = engine_ != nullptr && engine_->HasSong() && engine_->LoadedSong().Data != nullptr;
    engine_ = nullptr;
  }
  void Lock() override { ++locks; }
  void Unlock() override {}

  // Renders `ms` milliseconds of output while playing.
  void Render(uint32_t ms) {
    if (engine_ == nullptr || paused_) return;
    pendingSamples_ += ms * (engine_->SampleRate() / 1000);
    while (pendingSamples_ >= 2048) {
      uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer_.data());
      FillAudioBuffer(engine_, bytes, static_cast<int>(2 * buffer_.size()));
      output.insert(output.end(), bytes, bytes + 2 * buffer_.size());
      pendingSamples_ -= 2048;
    }
  }

  bool opens = true;
  std::vector<std::string> steps;
  bool songHeldAtClose = false;
  int locks = 0;
  std::vector<uint8_t> output;

 private:
  Engine* engine_ = nullptr;
  bool paused_ = true;
  uint32_t pendingSamples_ = 0;
  std::vector<int16_t> buffer_ = std::vector<int16_t>(2 * 2048);
};

}  // namespace playqrt
