#include "record/wav_recorder.h"

#include <algorithm>
#include <cstring>

#include "record/wav_format.h"
#include "hostio/target_conflict.h"

namespace playqrt {

const std::string& WavRecorder::Checked(const std::string& path) {
  // A WAV file starts with "RIFF"; a file that starts like a song is one.
  if (ConflictOf(path, {}) == TargetConflict::HoldsSong) throw TargetIsSongFile();
  return path;
}

WavRecorder::WavRecorder(const std::string& path)
    : file_(Checked(path)),
      // Not zero-filled: every byte written is put there first.
      storage_(new uint8_t[Lead + WriteSize + RenderBlockSize + 63]),
      buffer_(storage_.get() + (-reinterpret_cast<uintptr_t>(storage_.get()) & 63)) {}

void WavRecorder::WriteWavHeader(uint32_t sampleRate, uint64_t dataBytes) {
  const WavHeaderBytes header = AnnouncedWavHeader(sampleRate, dataBytes);
  std::memcpy(buffer_ + filled_, header.data(), header.size());
  filled_ += header.size();
  announced_ = WavHeaderSize + dataBytes;
  file_.Reserve(announced_);
}

void WavRecorder::AppendBlock(std::span<const uint8_t> block) {
  for (size_t at = 0; at < block.size(); at += RenderBlockSize) {
    const size_t n = std::min<size_t>(RenderBlockSize, block.size() - at);
    std::memcpy(buffer_ + filled_, block.data() + at, n);
    filled_ += n;
    if (filled_ - Lead >= WriteSize) WriteBuffered(WriteSize);
  }
}

void WavRecorder::AppendNextBlock() {
  filled_ += RenderBlockSize;
  if (filled_ - Lead >= WriteSize) WriteBuffered(WriteSize);
}

// Writes the first `count` buffered bytes and moves the rest (less than a
// block) to the front.
void WavRecorder::WriteBuffered(size_t count) {
  file_.Write({buffer_ + Lead, count});
  const size_t rest = filled_ - Lead - count;
  std::memmove(buffer_ + Lead, buffer_ + Lead + count, rest);
  filled_ = Lead + rest;
}

void WavRecorder::FixWavSizes() {
  WriteBuffered(filled_ - Lead);
  if (!file_.CanSeek()) {
    // The header went out long ago; a stream whose length differs from it
    // is a broken WAV file and must not be reported as done.
    if (file_.Size() != announced_) {
      throw FileFailure(DiskWriteError, file_.Target(), "the recording's length differs from its header");
    }
    return;
  }
  const WavSizeFields sizes = WavSizesFor(file_.Size());
  file_.WriteAt(RiffSizeOffset, sizes.riffSize);
  file_.WriteAt(DataSizeOffset, sizes.dataSize);
}

void WavRecorder::Finish() { file_.Commit(); }

}  // namespace playqrt
