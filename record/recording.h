#pragma once

// What the recorders render: the engine's song from its current position,
// one RenderBlockSize buffer after another, until a block in which the
// frame clock ended the song. No file side here.

#include <cstdint>
#include <span>
#include <string_view>

#include "synth/engine.h"

namespace playqrt {

// How many blocks recording a song of `frameCount` frames from its first
// frame takes on an engine whose clock stands at `samplesLeft`: up to and
// including the block in which the tick that fetches the last frame falls.
uint64_t RecordingBlockCount(uint32_t samplesLeft, uint32_t frameCount, uint32_t tickInterval);
// The same for the engine's loaded song, before anything is rendered.
uint64_t RecordingBlockCount(const Engine& engine);

// Renders the next block of the recording; false once the song has ended
// (then nothing is rendered).
bool RenderRecordingBlock(Engine& engine, std::span<uint8_t> block);

// The size fields of a WAV file are 32 bits wide: a longer recording would
// be written with wrong sizes, so it is refused before it starts.
inline constexpr std::string_view RecordingTooLongMessage = "?Recording Too Long For A WAV File  ERROR";

// Whether recording the song file `file` on `engine` would fit a WAV file,
// judged from its header alone, before anything is unpacked. A header that
// does not describe a playable song passes: loading it then says why.
bool RecordingFitsWavFile(const Engine& engine, std::span<const uint8_t> file);

}  // namespace playqrt
