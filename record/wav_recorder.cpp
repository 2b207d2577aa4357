#include "record/wav_recorder.h"

#include "record/wav_format.h"
#include "hostio/target_conflict.h"

namespace playqrt {

const std::string& WavRecorder::Checked(const std::string& path) {
  // A WAV file starts with "RIFF"; a file that starts like a song is one.
  if (ConflictOf(path, {}) == TargetConflict::HoldsSong) throw TargetIsSongFile();
  return path;
}

WavRecorder::WavRecorder(const std::string& path) : file_(Checked(path)) {}

void WavRecorder::WriteWavHeader(uint32_t sampleRate, uint64_t dataBytes) {
  file_.Write(AnnouncedWavHeader(sampleRate, dataBytes));
  announced_ = WavHeaderSize + dataBytes;
}

void WavRecorder::AppendBlock(std::span<const uint8_t> block) { file_.Write(block); }

void WavRecorder::FixWavSizes() {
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
