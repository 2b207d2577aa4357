#include "record/batch_recorder.h"

#include <array>

#include "hostio/shown_name.h"
#include "record/recording.h"
#include "record/wav_format.h"
#include "song/load_song_file.h"
#include "synth/frame_clock.h"

namespace playqrt {
namespace {

}  // namespace

SongStatus LoadSongToRecord(Synth& synth, Song& song, const std::string& path) {
  LoadSongFile(song, path);
  song.SongEnded = false;
  synth.LoopEnabled = false;
  return PrepareSong(song, false);
}

int FinishBatch(WavRecorder& wav, std::ostream& console, std::string_view message) {
  wav.Finish();
  console << message << std::endl;
  return 0;
}

int RecordBatch(Synth& synth, const std::string& songPath, const std::string& wavPath, std::ostream& console) {
  console << "Recording " << ConsoleName(songPath) << " to " << ConsoleName(wavPath) << std::endl;

  Song song;
  const SongStatus status = LoadSongToRecord(synth, song, songPath);
  if (status != SongStatus::SongOk) {
    console << SongStatusMessage(status) << std::endl;
    return 1;
  }
  AttachedSong attached(synth, song);
  if (!RecordingFitsWavFile(synth, song)) {
    console << RecordingTooLongMessage << std::endl;
    return 1;
  }

  WavRecorder wav(wavPath);
  wav.WriteWavHeader(RecordingBlockCount(synth, song) * RenderBlockSize);
  std::array<uint8_t, RenderBlockSize> block;
  while (RenderRecordingBlock(synth, block)) wav.AppendBlock(block);
  wav.FixWavSizes();
  return FinishBatch(wav, console, "Recording Done");
}

}  // namespace playqrt
