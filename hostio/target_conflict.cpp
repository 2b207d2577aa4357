#include "hostio/target_conflict.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "song/song.h"

namespace playqrt {
namespace {

// Reads up to `count` bytes from the start of an open regular file.
std::vector<uint8_t> StartOf(int fd, size_t count) {
  std::vector<uint8_t> start(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, start.data() + done, count - done, static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  start.resize(done);
  return start;
}

// Opens a regular file for reading without ever waiting: O_NONBLOCK, should
// the name turn into a pipe meanwhile. -1 for anything but a regular file.
int OpenRegular(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TargetConflict Judge(const struct stat& st, std::span<const FileIdentity> inputs, const std::vector<uint8_t>& start) {
  const FileIdentity target{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (std::find(inputs.begin(), inputs.end(), target) != inputs.end()) return TargetConflict::IsInput;
  if (HasSongMagic(start)) return TargetConflict::HoldsSong;
  return TargetConflict::None;
}

}  // namespace

TargetConflict ConflictOf(const std::string& path, std::span<const FileIdentity> inputs) {
  // Only regular files are opened: opening a device can act on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TargetConflict::None;
  return Judge(st, inputs, ExistingFileStart(path, SongMagicSize));
}

TargetConflict StandardOutputConflict(std::span<const FileIdentity> inputs) {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return TargetConflict::None;
  // Standard output is often write-only (`>> file`); the file is then read
  // through a descriptor of its own, opened through /proc.
  std::vector<uint8_t> start = StartOf(STDOUT_FILENO, SongMagicSize);
  if (start.empty()) {
    if (const int fd = OpenRegular("/proc/self/fd/1"); fd >= 0) {
      start = StartOf(fd, SongMagicSize);
      ::close(fd);
    }
  }
  return Judge(st, inputs, start);
}

bool IsStandardOutput(const std::string& path) {
  struct stat target {}, out {};
  return ::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && target.st_dev == out.st_dev &&
         target.st_ino == out.st_ino;
}

std::vector<uint8_t> ExistingFileStart(const std::string& path, size_t count) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return {};
  const int fd = OpenRegular(path.c_str());
  if (fd < 0) return {};
  std::vector<uint8_t> start = StartOf(fd, count);
  ::close(fd);
  return start;
}

}  // namespace playqrt
