#pragma once

// What the recorders render: the attached song from its current position,
// one RenderBlockSize buffer after another, until a block in which the
// frame clock ended the song. No file side here.

#include <cstdint>
#include <span>
#include <string_view>

#include "song/song.h"
#include "synth/synth.h"

namespace playqrt {

// How many blocks recording the synth's song from frame 0 will take: up to
// and including the block in which the tick that fetches the last frame
// falls. Counted from the frame clock's state, before anything is rendered.
uint64_t RecordingBlockCount(const Synth& synth, const Song& song);

// Renders the next block of the recording; false once the song has ended
// (then nothing is rendered).
bool RenderRecordingBlock(Synth& synth, std::span<uint8_t> block);

// The size fields of a WAV file are 32 bits wide: a longer recording would
// be written with wrong sizes, so it is refused before it starts.
inline constexpr std::string_view RecordingTooLongMessage = "?Recording Too Long For A WAV File  ERROR";
bool RecordingFitsWavFile(const Synth& synth, const Song& song);

// Attaches a song for one recording; the synth lets go of it when the
// recording ends, however it ends.
class AttachedSong {
 public:
  AttachedSong(Synth& synth, Song& song) : synth_(synth) { AttachSong(synth, song); }
  ~AttachedSong() { synth_.PlayingSong = nullptr; }
  AttachedSong(const AttachedSong&) = delete;
  AttachedSong& operator=(const AttachedSong&) = delete;

 private:
  Synth& synth_;
};

}  // namespace playqrt
