/*
 * Copies the synth's frame, voices, play time and scope into a snapshot; scope entries past
 * ScopeLength keep their earlier values.
 */
#include "synth/display_snapshot.h"

#include <algorithm>

namespace playqrt {

void TakeDisplaySnapshot(const Synth& synth, DisplaySnapshot& snapshot) {
  snapshot.CurrentFrame = synth.CurrentFrame;
  snapshot.Voices = synth.Voices;
  snapshot.LastVoice = synth.LastVoice;
  snapshot.PlayTime = synth.PlayTime;
  snapshot.ScopeLength = synth.ScopeLength;
  std::copy_n(synth.ScopeBuffer.begin(), synth.ScopeLength, snapshot.ScopeBuffer.begin());
}

}  // namespace playqrt
