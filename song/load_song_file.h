#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hostio/file_io.h"

namespace playqrt {

// Reads the named song file. The file is read to its end, whatever size the
// file system reports, so pipes (/dev/stdin) load too. Its first bytes are
// looked at before the rest is read: a file that does not start with a
// song's magic is not read further, and only those bytes are returned, which
// the engine's Load refuses as NotASongFile. No other check of the contents
// (Load does that). A failing file operation throws FileFailure. The name is
// used whole, never shortened.
FileBytes LoadSongFile(const std::string& songName);

// Whether bytes start with "TQV" or "CQV".
inline constexpr size_t SongMagicSize = 3;
bool HasSongMagic(std::span<const uint8_t> start);

}  // namespace playqrt
