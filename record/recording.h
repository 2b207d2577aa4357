#pragma once

// What the recorders render: the engine's song from its current position,
// one RenderBlockSize buffer after another, until a block in which the
// frame clock ended the song. No file side here.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "record/wav_format.h"
#include "synth/engine.h"

namespace playqrt {

// Why a song file cannot be recorded: its status, or a length that does
// not fit a WAV file.
struct RecordCheck {
  SongStatus status = SongStatus::SongOk;
  bool tooLong = false;
  bool Ok() const { return status == SongStatus::SongOk && !tooLong; }
  std::string_view Message() const;
};

// Loads and checks a song file's bytes for recording on `engine`: the song
// will end after its last frame instead of looping. A song too long for a
// WAV file is refused once loaded (so a damaged packed song is reported as
// damaged, whatever length it announces), and the engine lets go of it.
RecordCheck LoadSongBytesToRecord(Engine& engine, std::unique_ptr<uint8_t[]> file, uint32_t size);

// How many blocks recording the engine's loaded song from its first frame
// takes, before anything is rendered: up to and including the block in
// which the tick that fetches the last frame falls.
uint64_t RecordingBlockCount(const Engine& engine);

// A block of the recording: RenderBlockSize bytes of 16-bit stereo frames.
using RecordingBlock = std::array<int16_t, RenderBlockSize / 2>;

// Renders the next block of the recording (block.size() / 2 frames) as the
// WAV file's little-endian values; false once the song has ended (then
// nothing is rendered).
bool RenderRecordingBlock(Engine& engine, std::span<int16_t> block);

// A rendered block as the WAV file's bytes.
inline std::span<const uint8_t> BlockBytes(std::span<const int16_t> block) {
  return {reinterpret_cast<const uint8_t*>(block.data()), block.size_bytes()};
}

// The size fields of a WAV file are 32 bits wide: a longer recording would
// be written with wrong sizes, so it is refused before it starts.
inline constexpr std::string_view RecordingTooLongMessage = "?Recording Too Long For A WAV File  ERROR";

// The size of the data chunk the recording of the engine's song will have,
// known before rendering (0 without a song, or after its end).
uint64_t RecordingDataBytes(const Engine& engine);

// The recording of the engine's loaded song as a WAV file's bytes: the
// header with the announced sizes, every block, then the real sizes, into
// `wav` (WavRecorder). The web page's download renders the same blocks a
// piece at a time and puts the same header in front.
// The blocks are rendered straight into the writer's buffer.
template <typename WavWriter>
void RecordSongInto(Engine& engine, WavWriter& wav) {
  wav.WriteWavHeader(engine.SampleRate(), RecordingDataBytes(engine));
  // The writer's buffer places every block on a 64-byte line, so it holds
  // the block's 16-bit values as they are.
  auto next = [&wav] {
    const std::span<uint8_t> bytes = wav.NextBlock();
    return std::span<int16_t>(reinterpret_cast<int16_t*>(bytes.data()), bytes.size() / 2);
  };
  while (RenderRecordingBlock(engine, next())) wav.AppendNextBlock();
  wav.FixWavSizes();
}

}  // namespace playqrt
