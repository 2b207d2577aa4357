#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "song/song.h"

namespace playqrt {

// Reads the named file into the song, releasing the previous song's buffer.
// The file is read to its end, whatever size the file system reports, so
// pipes (/dev/stdin) load too. Its first bytes are looked at before the
// rest is read: a file that does not start with a song's magic is not read
// further, and the song gets only those bytes, which PrepareSong refuses as
// NotASongFile. No other check of the contents (PrepareSong does that). A
// failing file operation throws FileFailure. The name is used whole, never
// shortened.
void LoadSongFile(Song& song, const std::string& songName);

// Whether bytes start with "TQV" or "CQV".
inline constexpr size_t SongMagicSize = 3;
bool HasSongMagic(std::span<const uint8_t> start);

}  // namespace playqrt
