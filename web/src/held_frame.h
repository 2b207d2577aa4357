#pragma once

// A song held at one frame: the state the browser test fixes in the page
// and in the native reference, so both screens can be compared pixel for
// pixel.

#include <cstdint>
#include <string>
#include <vector>

#include "player/audio_device.h"
#include "synth/engine.h"

namespace playqrt::web {

// The device of a held song: always there, never playing, so the held
// frames are the only sound its engine renders. The key table's wave
// rebuild "locks" it for nothing.
class HeldDevice : public AudioDevice {
 public:
  bool Open(Engine&) override { return true; }
  std::string ErrorText() override { return {}; }
  void Pause(bool) override {}
  void Close() override {}
  void Lock() override {}
  void Unlock() override {}
};

// Puts the engine (a song loaded) at `frame` (the last frame for one beyond
// the song) and plays exactly that frame's tick: one tick interval of
// samples through RenderAudio. CurrentFrame then holds the frame's records,
// the voices are mapped from them, the play time counts one frame more, the
// scope tap (if set) holds the tick's left values, and the position is the
// frame after. Called before every pass, it holds the player there.
void HoldAtFrame(Engine& engine, uint32_t frame, std::vector<int16_t>& scratch);

}  // namespace playqrt::web
