/*
 * Records one song file to a WAV file from the command line: it prints the two names, loads and
 * checks the song, and only then creates the WAV file, renders every block into it and closes it.
 * Checking before creating the WavRecorder is what keeps a refused song from leaving a file
 * behind.
 */
#include "record/batch_recorder.h"

#include "hostio/shown_name.h"
#include "song/load_song_file.h"
#include "record/recording.h"
#include "record/wav_format.h"

namespace playqrt {

RecordCheck LoadSongToRecord(Engine& engine, const std::string& path) {
  FileBytes file = LoadSongFile(path);
  // The file's buffer moves into the engine; its size travels alongside.
  return LoadSongBytesToRecord(engine, std::move(file.data), file.size);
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
  RecordSongInto(engine, wav);
  return FinishBatch(wav, console, "Recording Done");
}

}  // namespace playqrt
