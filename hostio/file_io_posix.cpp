#include "hostio/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hostio/stop_signals.h"

namespace playqrt {
namespace {

// ENOENT covers both a missing file and a missing folder on the way to it;
// the two have different numbers.
int NotFoundNumber(const std::string& path) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty() || std::filesystem::is_directory(parent, ec)) return FileNotFound;
  return PathNotFound;
}

}  // namespace

int FileErrorNumberFor(FileOperation op, int hostError, const std::string& path) {
  switch (hostError) {
    case ENOENT: return op == FileOperation::ChangeDirectory ? PathNotFound : NotFoundNumber(path);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PathNotFound;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return AccessDenied;
    case EBADF: return FileNotOpen;
    default: break;
  }
  switch (op) {
    case FileOperation::Read:
    case FileOperation::Size: return DiskReadError;
    case FileOperation::Write:
    case FileOperation::Seek:
    case FileOperation::Close:
    case FileOperation::Rename: return DiskWriteError;
    case FileOperation::ChangeDirectory: return PathNotFound;
    case FileOperation::Open:
    case FileOperation::Create: return AccessDenied;
  }
  return AccessDenied;
}

void ThrowFileFailure(FileOperation op, int hostError, const std::string& path) {
  throw FileFailure(FileErrorNumberFor(op, hostError, path), path, std::strerror(hostError), hostError);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  for (;;) {
    // Opening a pipe waits for its writer; a stop signal ends the wait.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0) break;
    if (errno != EINTR) ThrowFileFailure(FileOperation::Open, errno, path);
    ThrowIfStopRequested();
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(FileOperation::Size, errno);
  if (S_ISDIR(st.st_mode)) Fail(FileOperation::Open, EISDIR);
  device_ = static_cast<uint64_t>(st.st_dev);
  inode_ = static_cast<uint64_t>(st.st_ino);
  if (S_ISREG(st.st_mode) && st.st_size > 0) sizeHint_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) Release();
}

void InputFile::Fail(FileOperation op, int hostError) {
  Release();
  ThrowFileFailure(op, hostError, path_);
}

size_t InputFile::ReadUpTo(std::span<uint8_t> buffer) {
  // Reads of a regular file are not interrupted by signals; in pieces, a
  // stop signal is seen while a large file is read.
  constexpr size_t Piece = 16 * 1024 * 1024;
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd_, buffer.data() + done, std::min(buffer.size() - done, Piece));
    if (n == 0) break;
    if (n < 0 && errno != EINTR) Fail(FileOperation::Read, errno);
    ThrowIfStopRequested();
    if (n > 0) done += static_cast<size_t>(n);
  }
  return done;
}

int InputFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace playqrt
