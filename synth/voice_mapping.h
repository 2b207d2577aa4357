#pragma once

// The two ways a song frame's VoiceFrame becomes a voice's registers,
// chosen by the song's magic: TQV (a simple control byte) and CQV (a
// control byte laid out like the voice control register of the MOS 6581).

#include <cstdint>

#include "song/song.h"
#include "synth/synth.h"
#include "synth/synth_tables.h"
#include "synth/voice.h"

namespace playqrt {

struct MappingContext {
  const IncrementTable& increments;
  uint8_t lastVoice;  // the mix attenuation depends on the voice count
  bool pulseFold;
};

// 0 and 255 give 1, 127 and 128 give 255: a pulse width symmetric around
// the middle, spread over the whole range.
uint8_t FoldPulseWidth(uint8_t pulseWidth);

// The CQV source of voice v (sync and ring): the previous voice in its group
// of three. Voice 6 would take voice 8, which no song has, so it has none.
uint8_t CqvSource(int v);

// Both rewrite the frame's pulse-width byte in place where the control byte
// says so, as the player displays it.
void MapTqvVoice(VoiceFrame& frame, Voice& voice, bool muted, const MappingContext& context);
void MapCqvVoice(VoiceFrame& frame, Voice& voice, int v, bool muted, const MappingContext& context);

// Maps the fetched records in synth.CurrentFrame onto voices 0..LastVoice
// under the song's mapping, with the mutes and the fold option as they
// stand: the voice side of a frame tick.
void MapFrame(Synth& synth, bool cqvMapping);

}  // namespace playqrt
