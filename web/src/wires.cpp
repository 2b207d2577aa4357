/*
 * These copy a snapshot between the wire struct and the DisplaySnapshot, in both directions. Both
 * cap the scope length at DeviceBufferFrames, so copy_n stays inside the fixed arrays: a length of
 * 4096 copies only 2048 samples.
 */
#include "web/src/wires.h"

#include <algorithm>

namespace playqrt::web {

void ReadSnapshotWire(const SnapshotWire& wire, DisplaySnapshot& snapshot) {
  snapshot.CurrentFrame = wire.CurrentFrame;
  snapshot.Voices = wire.Voices;
  // Narrowed to the snapshot's 8-bit field.
  snapshot.LastVoice = static_cast<uint8_t>(wire.LastVoice);
  snapshot.PlayTime = wire.PlayTime;
  snapshot.ScopeLength = std::min<uint32_t>(wire.ScopeLength, DeviceBufferFrames);
  std::copy_n(wire.Scope.begin(), snapshot.ScopeLength, snapshot.ScopeBuffer.begin());
}

void WriteSnapshotWire(const DisplaySnapshot& snapshot, uint32_t position, bool ended, SnapshotWire& wire) {
  wire.Position = position;
  wire.Ended = ended;
  wire.PlayTime = snapshot.PlayTime;
  wire.ScopeLength = std::min<uint32_t>(snapshot.ScopeLength, DeviceBufferFrames);
  wire.LastVoice = snapshot.LastVoice;
  wire.CurrentFrame = snapshot.CurrentFrame;
  wire.Voices = snapshot.Voices;
  std::copy_n(snapshot.ScopeBuffer.begin(), wire.ScopeLength, wire.Scope.begin());
}

}  // namespace playqrt::web
