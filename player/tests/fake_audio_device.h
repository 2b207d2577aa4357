#pragma once

#include <string>
#include <vector>

#include "player/audio_device.h"
#include "song/sample_rate.h"
#include "synth/frame_clock.h"

namespace playqrt {

// An audio device without a thread: the test calls Render (from the
// player's delay) to play the time that has passed, in the 8192-byte
// buffers of the real device. Records the player's calls in order.
class FakeAudioDevice : public AudioDevice {
 public:
  bool Open(Synth& synth) override {
    steps.push_back("open");
    if (!opens) return false;
    synth_ = &synth;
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
    songHeldAtClose = synth_ != nullptr && synth_->PlayingSong != nullptr && synth_->PlayingSong->Data != nullptr;
    synth_ = nullptr;
  }
  void Lock() override { ++locks; }
  void Unlock() override {}

  // Renders `ms` milliseconds of output while playing.
  void Render(uint32_t ms) {
    if (synth_ == nullptr || paused_) return;
    pendingSamples_ += ms * (SampleRate / 1000);
    while (pendingSamples_ >= 2048) {
      RenderAudio(synth_, buffer_.data(), static_cast<int>(buffer_.size()));
      output.insert(output.end(), buffer_.begin(), buffer_.end());
      pendingSamples_ -= 2048;
    }
  }

  bool opens = true;
  std::vector<std::string> steps;
  bool songHeldAtClose = false;
  int locks = 0;
  std::vector<uint8_t> output;

 private:
  Synth* synth_ = nullptr;
  bool paused_ = true;
  uint32_t pendingSamples_ = 0;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(8192);
};

}  // namespace playqrt
