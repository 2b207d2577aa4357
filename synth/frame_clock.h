#pragma once

// The frame clock: every SamplesPerFrame output samples a tick fetches the
// next song frame and maps it onto the voices; in between the voices run.

#include <cstdint>

#include "synth/synth.h"

namespace playqrt {

// Output samples from one tick to the next for the attached song (or none).
uint32_t TickInterval(const Song* song);

// One song-frame step on the attached song: fetch, advance (loop or end),
// count the play time, map every voice. Once the song has ended a tick does
// nothing, so the voices keep sounding with the registers they have.
void FrameTick(Synth& synth);

// Fills `stream` with len / 4 output samples (16-bit little-endian stereo),
// ticking the frame clock where a song frame is due; the last len % 4
// bytes are left untouched. The signature is that of an SDL audio callback;
// `userdata` is the Synth. Allocates nothing and takes no lock.
void RenderAudio(void* userdata, uint8_t* stream, int len);

}  // namespace playqrt
