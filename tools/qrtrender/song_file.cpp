#include "tools/qrtrender/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qrtrender {

OpenedSong OpenSongFile(const std::string& path, unsigned sampleRate) {
  OpenedSong opened;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    opened.error = std::strerror(errno);
    return opened;
  }
  struct stat st{};
  if (::fstat(fd, &st) == 0) {
    opened.identity = {st.st_dev, st.st_ino};
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      opened.error = "is a folder";
      return opened;
    }
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  bool magicChecked = false;
  int readError = 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      readError = errno;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (!magicChecked && bytes.size() >= 3) {
      magicChecked = true;
      // The library refuses anything else by its first bytes; the rest of
      // such a file, however large, is not read.
      if (std::memcmp(bytes.data(), "TQV", 3) != 0 && std::memcmp(bytes.data(), "CQV", 3) != 0) break;
      if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
    }
  }
  ::close(fd);
  if (readError != 0) {
    opened.error = std::strerror(readError);
    return opened;
  }
  int status = QRT_OK;
  opened.song.reset(qrt_open(bytes.data(), bytes.size(), sampleRate, &status));
  if (!opened.song) opened.error = qrt_status_text(status);
  return opened;
}

}  // namespace qrtrender
