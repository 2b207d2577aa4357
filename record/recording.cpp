#include "record/recording.h"

#include "record/wav_format.h"
#include "synth/frame_clock.h"

namespace playqrt {

uint64_t RecordingBlockCount(const Synth& synth, const Song& song) {
  constexpr uint64_t samplesPerBlock = RenderBlockSize / 4;
  // The first tick comes before sample SamplesLeft (before sample 0 when it
  // is 0), then one every TickInterval samples; the last frame is fetched
  // by tick FrameCount.
  const uint64_t lastFetch =
      uint64_t{synth.SamplesLeft} + uint64_t{song.FrameCount - 1} * TickInterval(&song);
  return lastFetch / samplesPerBlock + 1;
}

bool RenderRecordingBlock(Synth& synth, std::span<uint8_t> block) {
  if (!synth.PlayingSong || synth.PlayingSong->SongEnded.load(std::memory_order_relaxed)) return false;
  RenderAudio(&synth, block.data(), static_cast<int>(block.size()));
  return true;
}

bool RecordingFitsWavFile(const Synth& synth, const Song& song) {
  return WavDataFits(RecordingBlockCount(synth, song) * RenderBlockSize);
}

}  // namespace playqrt
