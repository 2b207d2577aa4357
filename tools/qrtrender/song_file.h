#pragma once

// Reads a song file and opens it with the library.

#include <cstdint>
#include <memory>
#include <string>

#include "hostio/file_io.h"
#include "hostio/target_conflict.h"
#include "playqrt/playqrt.h"

namespace qrtrender {

struct SongCloser {
  void operator()(qrt_song* song) const { qrt_close(song); }
};
using SongHandle = std::unique_ptr<qrt_song, SongCloser>;

// The first bytes of a song file, which tell the library whether it is a
// song at all ("TQV" or "CQV").
inline constexpr size_t kMagicBytes = 3;

// The largest song file the library takes, in bytes.
inline constexpr uint64_t kMaxSongFileSize = QRT_MAX_FILE_SIZE;

struct SongBytes {
  playqrt::FileBytes bytes;
  playqrt::FileIdentity identity;  // so that the song is never its own output
  std::string error;  // not empty when the file could not be read
};

// Reads the whole file (to its end, so a FIFO or /dev/stdin works too). A
// file that does not start like a song is not read beyond its first bytes,
// however large it is; a song is read to at most `limit` bytes and one more
// byte tells that it is too large: an endless pipe costs bounded memory.
SongBytes ReadSongFile(const std::string& path, uint64_t limit = kMaxSongFileSize);

struct OpenedSong {
  SongHandle song;
  playqrt::FileIdentity identity;
  std::string error;  // not empty when the song could not be read or was rejected
};

// ReadSongFile, then opens the bytes at the sample rate.
OpenedSong OpenSongFile(const std::string& path, unsigned sampleRate, uint64_t limit = kMaxSongFileSize);

}  // namespace qrtrender
