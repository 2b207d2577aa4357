/*
 * POSIX forms of the descriptor I/O: the writes loop over short counts and retry when a signal
 * interrupts, and the positioned calls use pwrite and pread, leaving the descriptor's own position
 * alone.
 */
#include "tools/qrtrender/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace qrtrender {

int WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int WriteAllAt(int fd, const uint8_t* bytes, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    // Advanced with the pointer, so that after a short pwrite the next call resumes at the byte
    // where the last one stopped.
    offset += n;
  }
  return 0;
}

int64_t ReadAt(int fd, void* data, size_t size, int64_t offset) {
  const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
  return n > 0 ? n : 0;
}

}  // namespace qrtrender
