#include "record/batch_recorder.h"

#include <array>

#include "hostio/shown_name.h"
#include "song/load_song_file.h"
#include "record/recording.h"
#include "record/wav_format.h"

namespace playqrt {

std::string_view RecordCheck::Message() const {
  return tooLong ? RecordingTooLongMessage : SongStatusMessage(status);
}

RecordCheck LoadSongToRecord(Engine& engine, const std::string& path) {
  FileBytes file = LoadSongFile(path);
  if (!RecordingFitsWavFile(engine, {file.data.get(), file.size})) {
    engine.Unload();
    return {SongStatus::SongOk, true};
  }
  const SongStatus status = engine.Load(std::move(file.data), file.size, false);
  engine.SetRepeat(PlayOnce);
  return {status, false};
}

int FinishBatch(WavRecorder& wav, std::ostream& console, std::string_view message) {
  wav.Finish();
  console << message << std::endl;
  return 0;
}

int RecordBatch(Engine& engine, const std::string& songPath, const std::string& wavPath, std::ostream& console) {
  console << "Recording " << ConsoleName(songPath) << " to " << ConsoleName(wavPath) << std::endl;

  const RecordCheck check = LoadSongToRecord(engine, songPath);
  if (!check.Ok()) {
    console << check.Message() << std::endl;
    return 1;
  }

  WavRecorder wav(wavPath);
  wav.WriteWavHeader(engine.SampleRate(), RecordingBlockCount(engine) * RenderBlockSize);
  std::array<uint8_t, RenderBlockSize> block;
  while (RenderRecordingBlock(engine, block)) wav.AppendBlock(block);
  wav.FixWavSizes();
  return FinishBatch(wav, console, "Recording Done");
}

}  // namespace playqrt
