#include "hostio/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include "hostio/stop_signals.h"

namespace playqrt {
namespace {

constexpr int MaxLinkHops = 40;  // what the kernel allows before ELOOP

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows the symbolic links at the end of `path`, as opening it would, to
// the name of the file they lead to (which need not exist yet).
std::string FollowLinks(const std::string& path, const std::string& target) {
  std::string current = path;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // Links in /proc report the size 0.
    std::string text(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
      if (n < 0) ThrowFileFailure(FileOperation::Create, errno, target);
      if (static_cast<size_t>(n) < text.size()) {
        text.resize(static_cast<size_t>(n));
        break;
      }
      text.resize(text.size() * 2);
    }
    if (text.empty() || text[0] != '/') {
      const size_t slash = current.rfind('/');
      text = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + text;
    }
    current = text;
  }
  ThrowFileFailure(FileOperation::Create, ELOOP, target);
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string TemporaryName(const std::string& folder) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string name = folder + "/.playqrt-";
  for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
  return name;
}

bool IsFolderDenied(int hostError) { return hostError == EACCES || hostError == EPERM || hostError == EROFS; }

}  // namespace

OutputFile::OutputFile(std::string target, OutputFileOptions options) : target_(std::move(target)) {
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) Fail(FileOperation::Create, errno);
  // A folder can never be replaced by the finished file; say so before any
  // work is done for it rather than at the end.
  if (exists && S_ISDIR(st.st_mode)) Fail(FileOperation::Create, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    path_ = target_;
    OpenStream(st);
    if (::isatty(fd_)) {
      ::close(fd_);
      fd_ = -1;
      throw TargetIsTerminal();
    }
    return;
  }
  path_ = FollowLinks(target_, target_);
  if (exists) {
    // The walk must have ended at the file itself. A link in /proc whose
    // text is no path (a file deleted since it was opened) leaves only the
    // way through the link: writing in place.
    struct stat found {};
    if (::stat(path_.c_str(), &found) != 0 || found.st_dev != st.st_dev || found.st_ino != st.st_ino) {
      path_ = target_;
      OpenInPlace();
      return;
    }
    // Creating the file would have been refused; replacing it is refused too,
    // at once rather than after the whole song was rendered.
    if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) Fail(FileOperation::Create, errno);
    // In a sticky folder (/tmp) only the file's or the folder's owner may
    // replace it; anyone else who may write it writes it in place.
    struct stat folder {};
    const uid_t user = ::geteuid();
    if (::stat(FolderOf(path_).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && user != 0 &&
        st.st_uid != user && folder.st_uid != user) {
      OpenInPlace();
      return;
    }
  }
  OpenReplacement(exists, st, options.unnamedTemporary);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    UnregisterTemporaryFile();
  }
}

void OutputFile::Fail(FileOperation op, int hostError) const { ThrowFileFailure(op, hostError, target_); }

void OutputFile::OpenReplacement(bool exists, const struct stat& existing, bool unnamed) {
  way_ = Way::Replace;
  const std::string folder = FolderOf(path_);
  int error = unnamed ? OpenUnnamed(folder) : -1;
  if (error == -1) error = OpenNamed(folder);
  if (error != 0) {
    // A folder the user may not write, holding a file the user may: the
    // file is written in place, as creating it over the old one would.
    if (exists && IsFolderDenied(error)) {
      OpenInPlace();
      return;
    }
    Fail(FileOperation::Create, error);
  }
  if (exists) {
    // The replacement takes the old file's place in every respect the user
    // sees: owner and group where they may be set (as root; the group also
    // for its members), and the permission bits, so that a private file
    // stays private.
    if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0 &&
        ::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid) != 0) {
      // Neither may be set (another user's file, as an ordinary user): the
      // replacement is the user's own, as any file the user creates.
    }
    if (::fchmod(fd_, existing.st_mode & 0777) != 0) {
      // A file system without modes (FAT) refuses; its files have none to keep.
    }
  } else if (!unnamed_) {
    // mkstemp makes the file private; a new file gets the usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) {
      // As above: nothing to set where the file system has no modes.
    }
  }
}

// 0 when opened, -1 when the file system or the system has no unnamed files
// (the named way is then taken), otherwise the host's error.
int OutputFile::OpenUnnamed(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? -1 : errno;
  // The finished file is linked into place through /proc; without it, only
  // the named way can finish.
  if (::access(ProcPath(fd).c_str(), F_OK) != 0) {
    ::close(fd);
    return -1;
  }
  fd_ = fd;
  unnamed_ = true;
  return 0;
}

int OutputFile::OpenNamed(const std::string& folder) {
  // A short name of our own, so that a target name at the length limit
  // still leaves room for the temporary one.
  std::string name = folder + "/.playqrt-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = fd;
  temp_ = std::move(name);
  RegisterTemporaryFile(temp_.c_str());
  return 0;
}

void OutputFile::OpenInPlace() {
  way_ = Way::InPlace;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) Fail(FileOperation::Create, errno);
}

void OutputFile::OpenStream(const struct stat& st) {
  way_ = Way::Stream;
  // Standard output itself is written through its own descriptor: a socket
  // cannot be opened by name, and a pipe reopened through /proc would be
  // the same pipe anyway.
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) {
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) Fail(FileOperation::Create, errno);
    return;
  }
  if (S_ISSOCK(st.st_mode)) {
    ConnectSocket();
    return;
  }
  // Opening a pipe waits for its reader; a stop signal ends the wait.
  while ((fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)) < 0) {
    if (errno != EINTR) Fail(FileOperation::Create, errno);
    ThrowIfStopRequested();
  }
}

void OutputFile::ConnectSocket() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path) Fail(FileOperation::Create, ENAMETOOLONG);
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) Fail(FileOperation::Create, errno);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    if (error == EINTR) ThrowIfStopRequested();
    Fail(FileOperation::Create, error);
  }
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  WriteAll(bytes.data(), bytes.size(), way_ == Way::Stream ? -1 : static_cast<int64_t>(size_));
  size_ += bytes.size();
}

void OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!CanSeek()) throw std::logic_error("OutputFile::WriteAt on a target that cannot seek");
  WriteAll(bytes.data(), bytes.size(), static_cast<int64_t>(offset));
  size_ = std::max<uint64_t>(size_, offset + bytes.size());
}

// Writes everything, at `offset` or (-1) where the descriptor stands.
void OutputFile::WriteAll(const uint8_t* data, size_t size, int64_t offset) {
  ThrowIfStopRequested();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = offset < 0 ? ::write(fd_, data + done, size - done)
                                 : ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset) + done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      Fail(FileOperation::Write, ENOSPC);
    } else if (errno == EINTR) {
      ThrowIfStopRequested();
    } else if (errno == EAGAIN) {
      // Standard output may have been left non-blocking by whoever set it up.
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno == EINTR) ThrowIfStopRequested();
    } else {
      Fail(FileOperation::Write, errno);
    }
  }
}

// An unnamed file can only be linked to a free name: it gets a temporary one
// next to the target, and from there it goes the named file's way.
void OutputFile::NameUnnamed() {
  const std::string proc = ProcPath(fd_);
  const std::string folder = FolderOf(path_);
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryName(folder);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = std::move(name);
      break;
    }
    if (errno != EEXIST || attempt == 100) Fail(FileOperation::Rename, errno);
  }
  RegisterTemporaryFile(temp_.c_str());
  unnamed_ = false;
}

void OutputFile::Commit() {
  ThrowIfStopRequested();
  if (way_ == Way::Replace && unnamed_) NameUnnamed();
  const int fd = fd_;
  fd_ = -1;
  // Closing reports what a network file system could not write; the
  // temporary file is then removed by the destructor, the target untouched.
  if (::close(fd) != 0) Fail(FileOperation::Close, errno);
  if (way_ != Way::Replace) return;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) Fail(FileOperation::Rename, errno);
  UnregisterTemporaryFile();
  temp_.clear();
}

bool IsStandardOutput(const std::string& path) {
  struct stat target {}, out {};
  return ::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && target.st_dev == out.st_dev &&
         target.st_ino == out.st_ino;
}

std::vector<uint8_t> ExistingFileStart(const std::string& path, size_t count) {
  // Only regular files are opened: opening a device can act on it. And
  // O_NONBLOCK, should the name turn into a pipe meanwhile: the open must
  // not wait for a writer.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  std::vector<uint8_t> start(count);
  size_t done = 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (done < count) {
      const ssize_t n = ::read(fd, start.data() + done, count - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  }
  ::close(fd);
  start.resize(done);
  return start;
}

}  // namespace playqrt
