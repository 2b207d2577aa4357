#pragma once

// Reads a song file and opens it with the library. Failures are exceptions,
// as in the host layer below: playqrt::FileFailure for the file,
// SongRefused for what the library refuses.

#include <cstdint>
#include <memory>
#include <stdexcept>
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

// A song the library rejects; what() is the library's word for its status.
class SongRefused : public std::runtime_error {
 public:
  explicit SongRefused(int status);
  int Status() const { return status_; }

 private:
  int status_;
};

struct SongBytes {
  playqrt::FileBytes bytes;
  playqrt::FileIdentity identity;  // so that the song is never its own output
};

// Reads the whole file (to its end, so a FIFO or /dev/stdin works too). A
// file that does not start like a song is not read beyond its first bytes,
// however large it is; a song is read to at most `limit` bytes and one more
// byte tells that it is too large (playqrt::FileTooLarge): an endless pipe
// costs bounded memory. Throws playqrt::FileFailure.
SongBytes ReadSongFile(const std::string& path, uint64_t limit = kMaxSongFileSize);

struct OpenedSong {
  SongHandle song;
  playqrt::FileIdentity identity;
};

// ReadSongFile, then opens the bytes at the sample rate. Throws
// playqrt::FileFailure, or SongRefused.
OpenedSong OpenSongFile(const std::string& path, unsigned sampleRate, uint64_t limit = kMaxSongFileSize);

// A file failure of a song or an output in qrtrender's words: the library's
// for a song too large, "is a folder", else the host's.
std::string FailureText(const playqrt::FileFailure& failure);

}  // namespace qrtrender
