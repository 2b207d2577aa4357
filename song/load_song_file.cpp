#include "song/load_song_file.h"

#include <algorithm>
#include <array>
#include <memory>

#include "song/song.h"

namespace playqrt {

FileBytes LoadSongFile(const std::string& songName, uint64_t limit) {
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
  try {
    return file.ReadToEnd(start, limit);
  } catch (const FileTooLarge& failure) {
    // In the words of the library's QRT_TOO_LARGE, which every client uses.
    throw FileTooLarge(failure.Path(), failure.Limit(), "song file too large");
  }
}

}  // namespace playqrt
