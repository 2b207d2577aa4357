#pragma once

// A WAV file built in memory the way WavRecorder writes one to disk (the web
// page's download): same header, same blocks, same size fields.

#include <cstdint>
#include <memory>
#include <span>

#include "synth/engine.h"

namespace playqrt {

class WavMemoryRecorder {
 public:
  // Takes room for a file of `capacity` bytes at once (the block count is
  // known before rendering); false when the memory cannot be had. Nothing
  // throws, so a build without exceptions meets the failure too.
  bool Reserve(uint64_t capacity);

  // The 44-byte header with the sizes of a recording of `dataBytes` bytes.
  void WriteWavHeader(uint32_t sampleRate, uint64_t dataBytes);
  // One render buffer at the end. A block beyond the reserved room is
  // dropped and marks the recording failed.
  void AppendBlock(std::span<const uint8_t> block);
  // Writes the real sizes into the header.
  void FixWavSizes();

  bool Failed() const { return failed_; }
  std::span<const uint8_t> Bytes() const { return {bytes_.get(), static_cast<size_t>(size_)}; }

 private:
  void Append(std::span<const uint8_t> bytes);

  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
  bool failed_ = false;
};

// Records the engine's loaded song (see LoadSongBytesToRecord) into `wav`:
// byte for byte the file the batch recorder writes for the same song. False
// when the memory for it cannot be had.
bool RecordSongToMemory(Engine& engine, WavMemoryRecorder& wav);

}  // namespace playqrt
