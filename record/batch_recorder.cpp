#include "record/batch_recorder.h"

#include <array>

#include "record/recording.h"
#include "record/wav_format.h"
#include "song/load_song_file.h"
#include "synth/frame_clock.h"

namespace playqrt {
namespace {

constexpr std::string_view TooLongMessage = "?Recording Too Long For A WAV File  ERROR";

// The song lives only for the recording; the synth must not keep it.
struct AttachedSong {
  AttachedSong(Synth& synth, Song& song) : synth(synth) { AttachSong(synth, song); }
  ~AttachedSong() { synth.PlayingSong = nullptr; }
  Synth& synth;
};

}  // namespace

int FinishBatch(WavRecorder& wav, std::ostream& console, std::string_view message) {
  wav.Finish();
  console << message << std::endl;
  return 0;
}

int RecordBatch(Synth& synth, const std::string& songPath, const std::string& wavPath, std::ostream& console) {
  console << "Recording " << songPath << " to " << wavPath << std::endl;

  Song song;
  LoadSongFile(song, songPath);
  song.SongEnded = false;
  synth.LoopEnabled = false;  // the song ends after its last frame
  const SongStatus status = PrepareSong(song, false);
  if (status != SongStatus::SongOk) {
    console << SongStatusMessage(status) << std::endl;
    return 1;
  }
  AttachedSong attached(synth, song);
  // The size fields are 32 bits wide; a longer recording would be written
  // with wrong sizes, so it is refused before it starts.
  if (!WavDataFits(RecordingBlockCount(synth, song) * RenderBlockSize)) {
    console << TooLongMessage << std::endl;
    return 1;
  }

  WavRecorder wav(wavPath);
  wav.WriteWavHeader();
  std::array<uint8_t, RenderBlockSize> block;
  while (RenderRecordingBlock(synth, block)) wav.AppendBlock(block);
  wav.FixWavSizes();
  return FinishBatch(wav, console, "Recording Done");
}

}  // namespace playqrt
