#include "record/wav_recorder.h"

#include "record/wav_format.h"

namespace playqrt {

void WavRecorder::WriteWavHeader(uint32_t sampleRate) { file_.Write(WavHeader(sampleRate)); }

void WavRecorder::AppendBlock(std::span<const uint8_t> block) { file_.Write(block); }

void WavRecorder::FixWavSizes() {
  const WavSizeFields sizes = WavSizesFor(file_.Size());
  file_.WriteAt(RiffSizeOffset, sizes.riffSize);
  file_.WriteAt(DataSizeOffset, sizes.dataSize);
}

void WavRecorder::Finish() { file_.Commit(); }

}  // namespace playqrt
