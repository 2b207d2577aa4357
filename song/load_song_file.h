#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hostio/file_io.h"
#include "hostio/target_conflict.h"

namespace playqrt {

// The largest song file, in bytes: 4 GiB - 1, the library's
// QRT_MAX_FILE_SIZE (its sizes are 32-bit).
inline constexpr uint64_t MaxSongFileSize = MaxWholeFileSize;

// Reads the named song file. The file is read to its end, whatever size the
// file system reports, so pipes (/dev/stdin) load too. Its first bytes are
// looked at before the rest is read: a file that does not start with a
// song's magic is not read further, and only those bytes are returned, which
// the engine's Load refuses as NotASongFile. No other check of the contents
// (Load does that). A failing file operation throws FileFailure. The name is
// used whole, never shortened. A song holds at most `limit` bytes (its sizes
// are 32-bit): reading stops one byte beyond and throws FileTooLarge, so an
// endless pipe costs no more than that.
FileBytes LoadSongFile(const std::string& songName, uint64_t limit = MaxSongFileSize);

}  // namespace playqrt
