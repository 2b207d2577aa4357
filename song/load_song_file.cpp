#include "song/load_song_file.h"

#include "hostio/file_io.h"

namespace playqrt {

void LoadSongFile(Song& song, const std::string& songName) {
  song.Release();
  FileBytes bytes = ReadWholeFile(songName);
  song.SetData(std::move(bytes.data), bytes.size);
}

}  // namespace playqrt
