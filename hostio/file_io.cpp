#include "hostio/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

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

FileFailure::FileFailure(int number, std::string path, std::string reason)
    : std::runtime_error(std::move(reason)), number_(number), path_(std::move(path)) {}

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

std::string FileFailureReport(const FileFailure& failure) {
  return "?File error " + std::to_string(failure.Number()) + " (" + FailureText(failure.Number()) +
         "): " + failure.Path() + ": " + failure.what();
}

void ThrowFileFailure(FileOperation op, int hostError, const std::string& path) {
  throw FileFailure(FileErrorNumberFor(op, hostError, path), path, std::strerror(hostError));
}

FileBytes ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileFailure(FileOperation::Open, errno, path);
  auto fail = [&](FileOperation op, int err) {
    ::close(fd);
    ThrowFileFailure(op, err, path);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(FileOperation::Size, errno);
  if (S_ISDIR(st.st_mode)) fail(FileOperation::Open, EISDIR);
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > std::numeric_limits<uint32_t>::max()) {
    fail(FileOperation::Read, EFBIG);
  }
  FileBytes bytes;
  bytes.size = static_cast<uint32_t>(st.st_size);
  bytes.data = std::make_unique_for_overwrite<uint8_t[]>(bytes.size);
  size_t done = 0;
  while (done < bytes.size) {
    ssize_t n = ::read(fd, bytes.data.get() + done, bytes.size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(FileOperation::Read, errno);
    if (n == 0) fail(FileOperation::Read, EIO);  // the file shrank while being read
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ThrowFileFailure(FileOperation::Close, errno, path);
  return bytes;
}

AtomicOutputFile::AtomicOutputFile(std::string target) : target_(std::move(target)) {
  // A folder can never be replaced by the finished file; say so before any
  // work is done for it rather than at the final rename.
  std::error_code ec;
  if (std::filesystem::is_directory(target_, ec)) ThrowFileFailure(FileOperation::Create, EISDIR, target_);
  std::filesystem::path dir = std::filesystem::path(target_).parent_path();
  // A short name of our own, so that a target name at the length limit
  // still leaves room for the temporary one.
  temp_ = (dir.empty() ? std::string(".") : dir.string()) + "/.playqrt-XXXXXX";
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) ThrowFileFailure(FileOperation::Create, errno, target_);
  // mkstemp makes the file private; the finished file gets the usual mode.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

AtomicOutputFile::~AtomicOutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicOutputFile::Write(std::span<const uint8_t> bytes) {
  WriteAt(size_, bytes);
}

void AtomicOutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowFileFailure(FileOperation::Write, n < 0 ? errno : ENOSPC, target_);
    done += static_cast<size_t>(n);
  }
  if (offset + done > size_) size_ = offset + done;
}

void AtomicOutputFile::Commit() {
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) ThrowFileFailure(FileOperation::Close, errno, target_);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    ThrowFileFailure(FileOperation::Rename, errno, target_);
  }
  temp_.clear();
}

}  // namespace playqrt
