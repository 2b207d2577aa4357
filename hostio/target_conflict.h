#pragma once

// Whether writing a target would destroy what the run reads: the song being
// rendered, or any song at all. Checked before anything is written, for named
// targets and for standard output alike (a shell's `1<>song.qrt` or
// `>> song.qrt` hands the program a song as its standard output).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace playqrt {

// A file as the file system knows it, whatever name led to it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class TargetConflict {
  None,
  IsInput,    // the very file an input was read from
  HoldsSong,  // a regular file that starts like a song
};

// For an existing regular file named `path` (links followed); None for
// anything else (a new name, a pipe, a device: their bytes are nobody's song).
TargetConflict ConflictOf(const std::string& path, std::span<const FileIdentity> inputs);

// The same for whatever standard output is.
TargetConflict StandardOutputConflict(std::span<const FileIdentity> inputs);

// Whether `path` names the file standard output goes to (the same pipe,
// terminal or file), so that console lines can keep out of it.
bool IsStandardOutput(const std::string& path);

// Up to `count` first bytes of `path` when it is an existing regular file
// that can be read; nothing otherwise. Never waits on a pipe.
std::vector<uint8_t> ExistingFileStart(const std::string& path, size_t count);

}  // namespace playqrt
