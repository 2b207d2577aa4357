#include "song/load_song_file.h"

#include <algorithm>
#include <array>

#include "hostio/file_io.h"

namespace playqrt {

bool HasSongMagic(std::span<const uint8_t> start) {
  return start.size() >= SongMagicSize && (start[0] == 'T' || start[0] == 'C') && start[1] == 'Q' && start[2] == 'V';
}

void LoadSongFile(Song& song, const std::string& songName) {
  song.Release();
  InputFile file(songName);
  std::array<uint8_t, HeaderSize> header;
  const size_t got = file.ReadUpTo(header);
  const std::span<const uint8_t> start(header.data(), got);
  if (!HasSongMagic(start)) {
    // Whatever else the file holds (a film, a disk image), it is no song:
    // its first bytes are all PrepareSong needs to say so.
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(got);
    std::copy(start.begin(), start.end(), bytes.get());
    song.SetData(std::move(bytes), static_cast<uint32_t>(got));
    return;
  }
  FileBytes bytes = file.ReadToEnd(start);
  song.SetData(std::move(bytes.data), bytes.size);
}

}  // namespace playqrt
