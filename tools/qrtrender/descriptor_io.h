#pragma once

// Whole writes, and positioned reads and writes, on a file descriptor: what
// the audio writers need of an output, on POSIX systems and on Windows
// (which has neither pread nor pwrite, and whose write() takes an unsigned
// int count).

#include <cstddef>
#include <cstdint>

namespace qrtrender {

// Writes every byte at the descriptor's position: 0, or the errno of the
// write that failed (EPIPE for a pipe whose reader has gone).
int WriteAll(int fd, const uint8_t* bytes, size_t size);

// The same at an offset, leaving the descriptor's own position alone.
int WriteAllAt(int fd, const uint8_t* bytes, size_t size, int64_t offset);

// Reads up to `size` bytes at an offset: the count read, 0 at the end or
// when reading fails.
int64_t ReadAt(int fd, void* data, size_t size, int64_t offset);

}  // namespace qrtrender
