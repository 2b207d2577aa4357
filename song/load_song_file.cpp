#include "song/load_song_file.h"

namespace playqrt {

FileBytes LoadSongFile(const std::string& songName) { return ReadWholeFile(songName); }

}  // namespace playqrt
