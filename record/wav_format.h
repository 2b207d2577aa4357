#pragma once

// The bytes of the WAV files the recorders write: RIFF/WAVE, PCM, 2
// channels, 16 bits, at the engine's rate (48000 Hz in the program). Pure functions over bytes; wav_recorder.h writes them.

#include <array>
#include <cstdint>

namespace playqrt {

inline constexpr uint32_t WavHeaderSize = 44;
// The data chunk grows by one render buffer at a time.
inline constexpr uint32_t RenderBlockSize = 16384;
inline constexpr uint32_t RiffSizeOffset = 4;
inline constexpr uint32_t DataSizeOffset = 40;

using WavHeaderBytes = std::array<uint8_t, WavHeaderSize>;

// The header with both size fields 0, as written before the data.
WavHeaderBytes WavHeader(uint32_t sampleRate);

// The two size fields of a finished file: the file size - 8 and - 44, each
// the low 32 bits of the difference.
struct WavSizeFields {
  std::array<uint8_t, 4> riffSize;
  std::array<uint8_t, 4> dataSize;
};
WavSizeFields WavSizesFor(uint64_t fileSize);

// The header with the sizes of a recording of `dataBytes` bytes, announced
// before the data (a pipe gets them right first); both writers start with it.
WavHeaderBytes AnnouncedWavHeader(uint32_t sampleRate, uint64_t dataBytes);

// Whether a data chunk of this many bytes can be described by the 32-bit
// size fields (the RIFF field counts 36 more bytes than the data).
bool WavDataFits(uint64_t dataBytes);

}  // namespace playqrt
