#pragma once

// What the page and the audio worklet send each other. Both run instances
// of the same module, so a struct's bytes travel as they are: the sender
// fills one in its memory, the script posts the bytes, the receiver's
// script copies them into the same struct in the other memory.

#include <array>
#include <cstdint>

#include "synth/custom_wave.h"
#include "synth/display_snapshot.h"
#include "synth/voice.h"

namespace playqrt::web {

// The worklet renders the engine in buffers of this many sample frames,
// the size of the native player's device buffer, so the scope holds as many
// samples as the native player's.
inline constexpr uint32_t DeviceBufferFrames = 2048;

// The worklet engine's state for one pass of the page: what the native
// player reads from its engine at the start of a pass.
struct SnapshotWire {
  uint32_t Position = 0;
  uint32_t Ended = 0;
  uint32_t PlayTime = 0;
  uint32_t ScopeLength = 0;
  uint32_t LastVoice = 0;
  playqrt::CurrentFrame CurrentFrame{};
  std::array<Voice, MaxVoices> Voices{};
  std::array<int16_t, DeviceBufferFrames> Scope{};
};

// The options the page decides (its keys, its buttons), sent to the worklet
// whole after every change. Applied there between two buffers, so one buffer
// never hears half of a change.
struct ControlWire {
  uint32_t SeekTo = 0;
  uint8_t Seek = 0;  // set SeekTo as the next frame to play
  uint8_t Stop = 0;  // end the song now
  uint8_t PulseFold = 1;
  uint8_t Mutes = 0;  // bit v: voice v muted
  std::array<WaveSlot, 2> Slots{};
};

// Copies what a pass draws from into the snapshot the drawing steps read.
void ReadSnapshotWire(const SnapshotWire& wire, DisplaySnapshot& snapshot);
// Fills the wire from an engine snapshot (the scope cut to DeviceBufferFrames).
void WriteSnapshotWire(const DisplaySnapshot& snapshot, uint32_t position, bool ended, SnapshotWire& wire);

}  // namespace playqrt::web
