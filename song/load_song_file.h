#pragma once

#include <string>

#include "song/song.h"

namespace playqrt {

// Reads the named file whole into the song, releasing the previous song's
// buffer. No check of the contents (PrepareSong does that). A failing file
// operation throws FileFailure. The name is used whole, never shortened.
void LoadSongFile(Song& song, const std::string& songName);

}  // namespace playqrt
