#include "record/recording.h"

#include "record/wav_format.h"
#include "synth/little_endian.h"

namespace playqrt {

std::string_view RecordCheck::Message() const {
  return tooLong ? RecordingTooLongMessage : SongStatusMessage(status);
}

RecordCheck LoadSongBytesToRecord(Engine& engine, std::unique_ptr<uint8_t[]> file, uint32_t size) {
  // The song's own checks come first, unpacking included: a damaged song is
  // damaged, whatever length its header announces.
  const SongStatus status = engine.Load(std::move(file), size, false);
  if (status != SongStatus::SongOk) return {status, false};
  engine.SetRepeat(PlayOnce);
  if (!WavDataFits(RecordingDataBytes(engine))) {
    engine.Unload();
    return {SongStatus::SongOk, true};
  }
  return {SongStatus::SongOk, false};
}

uint64_t RecordingBlockCount(const Engine& engine) {
  constexpr uint64_t samplesPerBlock = RenderBlockSize / 4;
  // The first tick comes before sample SamplesLeft (before sample 0 when it
  // is 0), then one every song frame (a tick interval is one frame's
  // samples: below 65536 at any rate); the last frame's tick is one frame
  // before the first pass ends.
  const SongTimeline timeline = engine.Timeline();
  const uint64_t lastFetch = uint64_t{engine.SamplesLeft()} + timeline.FirstPass - timeline.SamplesPerFrame;
  return lastFetch / samplesPerBlock + 1;
}

uint64_t RecordingDataBytes(const Engine& engine) {
  return engine.HasSong() && !engine.Ended() ? RecordingBlockCount(engine) * RenderBlockSize : 0;
}

bool RenderRecordingBlock(Engine& engine, std::span<int16_t> block) {
  if (!engine.HasSong() || engine.Ended()) return false;
  engine.RenderAudio(block.data(), block.size() / 2);
  StoreLittleEndian(block);
  return true;
}

}  // namespace playqrt
