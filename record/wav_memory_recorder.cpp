/*
 * Reserve takes room for the whole file at once, and every write goes through Append, which copies
 * into that room and refuses anything past it. RecordSongToMemory sizes the data from the engine,
 * checks that the 32-bit fields can describe it, and reserves the header plus data before
 * rendering.
 */
#include "record/wav_memory_recorder.h"

#include <cstring>
#include <new>

#include "record/recording.h"
#include "record/wav_format.h"

namespace playqrt {

bool WavMemoryRecorder::Reserve(uint64_t capacity) {
  // Drops any earlier recording and clears the failure, so each call starts fresh.
  bytes_.reset();
  capacity_ = size_ = 0;
  // A capacity above SIZE_MAX could not be cast to size_t for the allocation.
  failed_ = capacity > SIZE_MAX;
  if (failed_) return false;
  bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
  failed_ = !bytes_;
  if (!failed_) capacity_ = capacity;
  return !failed_;
}

void WavMemoryRecorder::Append(std::span<const uint8_t> bytes) {
  // Since size_ never exceeds capacity_, this subtraction cannot underflow. With room 48, 44 used
  // and an 8-byte block, 8 > 4, so nothing is copied and the recording fails.
  if (failed_ || bytes.size() > capacity_ - size_) {
    failed_ = true;
    return;
  }
  std::memcpy(bytes_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void WavMemoryRecorder::WriteWavHeader(uint32_t sampleRate, uint64_t dataBytes) {
  Append(AnnouncedWavHeader(sampleRate, dataBytes));
}

void WavMemoryRecorder::AppendBlock(std::span<const uint8_t> block) { Append(block); }

void WavMemoryRecorder::FixWavSizes() {
  // Without a complete header, or after a failure, there are no size fields to overwrite.
  if (failed_ || size_ < WavHeaderSize) return;
  const WavSizeFields sizes = WavSizesFor(size_);
  std::memcpy(bytes_.get() + RiffSizeOffset, sizes.riffSize.data(), 4);
  std::memcpy(bytes_.get() + DataSizeOffset, sizes.dataSize.data(), 4);
}

bool RecordSongToMemory(Engine& engine, WavMemoryRecorder& wav) {
  const uint64_t dataBytes = RecordingDataBytes(engine);
  if (!WavDataFits(dataBytes) || !wav.Reserve(WavHeaderSize + dataBytes)) return false;
  RecordSongInto(engine, wav);
  return !wav.Failed();
}

}  // namespace playqrt
