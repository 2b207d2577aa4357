#include "tools/qrtrender/descriptor_io.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace qrtrender {

namespace {

// The errno that names a failed write of Windows' in the words the rest of
// qrtrender reports (strerror).
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NO_DATA:  // a pipe whose reader has closed it
    case ERROR_BROKEN_PIPE:
      return EPIPE;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// One WriteFile or ReadFile moves at most a DWORD of bytes.
DWORD Chunk(size_t size) { return static_cast<DWORD>(std::min<size_t>(size, size_t{1} << 30)); }

// An OVERLAPPED that only carries the offset, for a positioned transfer on
// a handle opened for synchronous I/O.
OVERLAPPED At(int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

}  // namespace

int WriteAll(int fd, const uint8_t* bytes, size_t size) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(handle, bytes, Chunk(size), &done, nullptr)) return ErrnoOf(GetLastError());
    bytes += done;
    size -= done;
  }
  return 0;
}

int WriteAllAt(int fd, const uint8_t* bytes, size_t size, int64_t offset) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  while (size > 0) {
    DWORD done = 0;
    OVERLAPPED at = At(offset);
    if (!WriteFile(handle, bytes, Chunk(size), &done, &at)) return ErrnoOf(GetLastError());
    bytes += done;
    size -= done;
    offset += done;
  }
  return 0;
}

int64_t ReadAt(int fd, void* data, size_t size, int64_t offset) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD done = 0;
  OVERLAPPED at = At(offset);
  if (!ReadFile(handle, data, Chunk(size), &done, &at)) return 0;  // ERROR_HANDLE_EOF at the end
  return done;
}

}  // namespace qrtrender
