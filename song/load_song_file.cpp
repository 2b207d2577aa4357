#include "song/load_song_file.h"

#include <algorithm>
#include <array>
#include <memory>

#include "song/song.h"

namespace playqrt {

bool HasSongMagic(std::span<const uint8_t> start) {
  return start.size() >= SongMagicSize && (start[0] == 'T' || start[0] == 'C') && start[1] == 'Q' && start[2] == 'V';
}

FileBytes LoadSongFile(const std::string& songName) {
  InputFile file(songName);
  std::array<uint8_t, HeaderSize> header;
  const size_t got = file.ReadUpTo(header);
  const std::span<const uint8_t> start(header.data(), got);
  if (!HasSongMagic(start)) {
    // Whatever else the file holds (a film, a disk image), it is no song:
    // its first bytes are all the checks need to say so.
    FileBytes bytes{std::make_unique_for_overwrite<uint8_t[]>(got), static_cast<uint32_t>(got)};
    std::copy(start.begin(), start.end(), bytes.data.get());
    return bytes;
  }
  return file.ReadToEnd(start);
}

}  // namespace playqrt
