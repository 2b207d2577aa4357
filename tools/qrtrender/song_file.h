#pragma once

// Reads a song file and opens it with the library.

#include <memory>
#include <string>

#include "playqrt/playqrt.h"
#include "tools/qrtrender/output_file.h"

namespace qrtrender {

struct SongCloser {
  void operator()(qrt_song* song) const { qrt_close(song); }
};
using SongHandle = std::unique_ptr<qrt_song, SongCloser>;

struct OpenedSong {
  SongHandle song;
  FileIdentity identity;
  std::string error;  // not empty when the song could not be read or was rejected
};

// Reads the whole file (to its end, so a FIFO or /dev/stdin works too) and
// opens it at the sample rate. A file that does not start like a song is
// refused after its first bytes, however large it is.
OpenedSong OpenSongFile(const std::string& path, unsigned sampleRate);

}  // namespace qrtrender
