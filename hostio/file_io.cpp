#include "hostio/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "hostio/shown_name.h"
#include "hostio/stop_signals.h"

namespace playqrt {
namespace {

const char* FailureText(int number) {
  switch (number) {
    case FileNotFound: return "file not found";
    case PathNotFound: return "path not found";
    case TooManyOpenFiles: return "too many open files";
    case AccessDenied: return "access denied";
    case DiskReadError: return "disk read error";
    case DiskWriteError: return "disk write error";
    case FileNotOpen: return "file not open";
  }
  return "file error";
}

// ENOENT covers both a missing file and a missing folder on the way to it;
// the two have different numbers.
int NotFoundNumber(const std::string& path) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty() || std::filesystem::is_directory(parent, ec)) return FileNotFound;
  return PathNotFound;
}

}  // namespace

FileFailure::FileFailure(int number, std::string path, std::string reason, int hostError)
    : std::runtime_error(std::move(reason)), number_(number), path_(std::move(path)), hostError_(hostError) {}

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

std::string FileFailureReport(const FileFailure& failure, std::string_view shownPath) {
  std::string report = "?File error " + std::to_string(failure.Number()) + " (" + FailureText(failure.Number()) + "): ";
  report += shownPath;
  report += ": ";
  report += failure.what();
  return report;
}

std::string FileFailureReport(const FileFailure& failure) {
  return FileFailureReport(failure, ConsoleName(failure.Path()));
}

void ThrowFileFailure(FileOperation op, int hostError, const std::string& path) {
  throw FileFailure(FileErrorNumberFor(op, hostError, path), path, std::strerror(hostError), hostError);
}

FileTooLarge::FileTooLarge(std::string path, uint64_t limit, std::string reason)
    : FileFailure(DiskReadError, std::move(path), std::move(reason), EFBIG), limit_(limit) {}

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
  if (fd_ >= 0) ::close(fd_);
}

void InputFile::Fail(FileOperation op, int hostError) {
  ::close(fd_);
  fd_ = -1;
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

FileBytes InputFile::ReadToEnd(std::span<const uint8_t> start, uint64_t limit) {
  const auto tooLarge = [&] {
    ::close(fd_);
    fd_ = -1;
    throw FileTooLarge(path_, limit);
  };
  // A regular file says its size: one larger than the limit is refused
  // before a byte of it is held.
  if (sizeHint_ > limit) tooLarge();
  // Room for one byte more than the reported size, so that the read that
  // finds the end needs no larger buffer when the size was right; and never
  // more than one byte beyond the limit, which is all it takes to know.
  constexpr uint64_t FirstBufferForPipes = 64 * 1024;
  const uint64_t most = std::min<uint64_t>(limit, std::numeric_limits<size_t>::max() - 1) + 1;
  uint64_t capacity = std::max<uint64_t>(start.size(), sizeHint_) + 1;
  if (sizeHint_ == 0) capacity = std::max(capacity, FirstBufferForPipes);
  capacity = std::min(capacity, most);
  if (start.size() > limit) tooLarge();
  auto data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  std::copy(start.begin(), start.end(), data.get());
  uint64_t size = start.size();
  for (;;) {
    if (size == capacity) {
      if (capacity >= most) tooLarge();
      const uint64_t larger = std::min(capacity * 2, most);
      auto grown = std::make_unique_for_overwrite<uint8_t[]>(larger);
      std::copy(data.get(), data.get() + size, grown.get());
      data = std::move(grown);
      capacity = larger;
    }
    const size_t got = ReadUpTo({data.get() + size, static_cast<size_t>(capacity - size)});
    size += got;
    if (size < capacity) break;  // ReadUpTo stops short only at the end
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) ThrowFileFailure(FileOperation::Close, errno, path_);
  // A buffer grown by doubling can be nearly half empty; hand on one of the
  // right size then, since the song keeps it for as long as it plays.
  if (capacity - size > size / 8 + 4096) {
    auto exact = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::copy(data.get(), data.get() + size, exact.get());
    data = std::move(exact);
  }
  return FileBytes{std::move(data), static_cast<uint32_t>(size)};
}

FileBytes ReadWholeFile(const std::string& path, uint64_t limit) {
  InputFile file(path);
  return file.ReadToEnd({}, limit);
}

}  // namespace playqrt
