#include "tools/qrtrender/song_file.h"

#include <algorithm>
#include <cerrno>

namespace qrtrender {

// The programs read songs to the same bound: the library's.
static_assert(kMaxSongFileSize == playqrt::MaxWholeFileSize);

SongRefused::SongRefused(int status) : std::runtime_error(qrt_status_text(status)), status_(status) {}

SongBytes ReadSongFile(const std::string& path, uint64_t limit) {
  SongBytes song;
  playqrt::InputFile file(path);
  song.identity = {file.Device(), file.Inode()};
  uint8_t start[kMagicBytes];
  const size_t got = file.ReadUpTo(start);
  // The library refuses anything else by its first bytes; the rest of such
  // a file, however large, is not read.
  qrt_info info;
  if (qrt_probe(start, got, &info) == QRT_NOT_A_SONG_FILE) {
    song.bytes = {std::make_unique<uint8_t[]>(got), static_cast<uint32_t>(got)};
    std::copy(start, start + got, song.bytes.data.get());
    return song;
  }
  song.bytes = file.ReadToEnd({start, got}, limit);
  return song;
}

OpenedSong OpenSongFile(const std::string& path, unsigned sampleRate, uint64_t limit) {
  SongBytes read = ReadSongFile(path, limit);
  int status = QRT_OK;
  OpenedSong opened{SongHandle(qrt_open(read.bytes.data.get(), read.bytes.size, sampleRate, &status)), read.identity};
  if (!opened.song) throw SongRefused(status);
  return opened;
}

std::string FailureText(const playqrt::FileFailure& failure) {
  if (dynamic_cast<const playqrt::FileTooLarge*>(&failure) != nullptr) return qrt_status_text(QRT_TOO_LARGE);
  return failure.HostError() == EISDIR ? "is a folder" : failure.what();
}

}  // namespace qrtrender
