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
#include <cstdlib>
#include <filesystem>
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

std::string TemporaryName(const std::string& folder, const std::string& prefix) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string name = folder + "/" + prefix;
  for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
  return name;
}

bool IsFolderDenied(int hostError) { return hostError == EACCES || hostError == EPERM || hostError == EROFS; }

const char* RefusalText(OutputRefused::Reason reason) {
  switch (reason) {
    case OutputRefused::Reason::IsInput: return "is the song itself; not replaced";
    case OutputRefused::Reason::HoldsSong: return "is a song file; not replaced";
    case OutputRefused::Reason::Exists: return "exists; not replaced";
    case OutputRefused::Reason::AppearedMeanwhile: return "appeared while writing; not replaced";
    case OutputRefused::Reason::BlockDevice: return "is a block device; not written";
    case OutputRefused::Reason::Terminal: return "is a terminal; not written";
  }
  return "refused";
}

// Where a temporary file goes when the target's own folder takes none.
std::string TemporaryFolder(const OutputFileOptions& options) {
  if (!options.temporaryFolder.empty()) return options.temporaryFolder;
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

}  // namespace

OutputRefused::OutputRefused(Reason reason, std::string target)
    : std::runtime_error(RefusalText(reason)), reason_(reason), target_(std::move(target)) {}

OutputFile::OutputFile(std::string target, OutputFileOptions options)
    : target_(std::move(target)), options_(std::move(options)) {
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) Fail(FileOperation::Create, errno);
  Check(st, exists);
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
  if (!exists && options_.createFolders) CreateFolders();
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
    // replace it; anyone else who may write it gets it copied in.
    struct stat folder {};
    const uid_t user = ::geteuid();
    if (::stat(FolderOf(path_).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && user != 0 &&
        st.st_uid != user && folder.st_uid != user) {
      OpenCopy();
      return;
    }
  }
  OpenReplacement(exists, st);
}

OutputFile::OutputFile(StandardOutput, const OutputFileOptions& options)
    : target_("standard output"), path_("/dev/stdout"), options_(options), way_(Way::Stream) {
  if (::isatty(STDOUT_FILENO)) throw OutputRefused(OutputRefused::Reason::Terminal, target_);
  switch (StandardOutputConflict(options_.inputs)) {
    case TargetConflict::IsInput: throw OutputRefused(OutputRefused::Reason::IsInput, target_);
    case TargetConflict::HoldsSong:
      if (options_.refuseSongs) throw OutputRefused(OutputRefused::Reason::HoldsSong, target_);
      break;
    case TargetConflict::None: break;
  }
  fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd_ < 0) Fail(FileOperation::Create, errno);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (targetFd_ >= 0) ::close(targetFd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  ForgetTemporary();
}

void OutputFile::Fail(FileOperation op, int hostError) const { ThrowFileFailure(op, hostError, target_); }

// What the options refuse, before anything is opened for writing.
void OutputFile::Check(const struct stat& st, bool exists) const {
  if (!exists) return;
  // A folder can never be replaced by the finished file; say so before any
  // work is done for it rather than at the end.
  if (S_ISDIR(st.st_mode)) Fail(FileOperation::Create, EISDIR);
  if (S_ISBLK(st.st_mode) && options_.refuseBlockDevices) {
    throw OutputRefused(OutputRefused::Reason::BlockDevice, target_);
  }
  if (!S_ISREG(st.st_mode)) return;
  switch (ConflictOf(target_, options_.inputs)) {
    case TargetConflict::IsInput: throw OutputRefused(OutputRefused::Reason::IsInput, target_);
    case TargetConflict::HoldsSong:
      if (options_.refuseSongs) throw OutputRefused(OutputRefused::Reason::HoldsSong, target_);
      break;
    case TargetConflict::None: break;
  }
  if (!options_.replaceExisting) throw OutputRefused(OutputRefused::Reason::Exists, target_);
}

void OutputFile::CreateFolders() {
  const std::string folder = FolderOf(path_);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowFileFailure(FileOperation::Create, error.value(), folder);
}

void OutputFile::ForgetTemporary() {
  UnregisterTemporaryFile(tempSlot_);
  tempSlot_ = -1;
}

void OutputFile::OpenReplacement(bool exists, const struct stat& existing) {
  way_ = Way::Replace;
  const std::string folder = FolderOf(path_);
  int error = options_.unnamedTemporary ? OpenUnnamed(folder) : -1;
  if (error == -1) error = OpenNamed(folder);
  if (error != 0) {
    // A folder the user may not write, holding a file the user may: the
    // file gets the bytes copied in when they are complete.
    if (exists && IsFolderDenied(error)) {
      OpenCopy();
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

// The target is opened now, so that a target the user may not write fails
// before any work, but nothing of it changes until CommitCopy.
void OutputFile::OpenCopy() {
  targetFd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (targetFd_ < 0) Fail(FileOperation::Create, errno);
  way_ = Way::Copy;
  const std::string folder = TemporaryFolder(options_);
  int error = options_.unnamedTemporary ? OpenUnnamed(folder) : -1;
  if (error == -1) error = OpenNamed(folder);
  if (error == 0) {
    // Private: the target's bytes pass through a folder anyone may list.
    if (::fchmod(fd_, 0600) != 0) {
      // Unnamed files are created 0600 here anyway; a named one by mkstemp.
    }
    return;
  }
  // No temporary file anywhere: the one way left is the target itself.
  fd_ = targetFd_;
  targetFd_ = -1;
  way_ = Way::InPlace;
  if (::ftruncate(fd_, 0) != 0) Fail(FileOperation::Write, errno);
}

// 0 when opened, -1 when the file system or the system has no unnamed files
// (the named way is then taken), otherwise the host's error.
int OutputFile::OpenUnnamed(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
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
  std::string name = folder + "/" + options_.temporaryPrefix + "XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = fd;
  temp_ = std::move(name);
  tempSlot_ = RegisterTemporaryFile(temp_.c_str());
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

void OutputFile::Reserve(uint64_t size) {
  // Only the temporary files, the program's own: a failure removes them
  // with whatever was reserved, and Commit gives back what was reserved
  // past what was written.
#ifdef __linux__
  if ((way_ == Way::Replace || way_ == Way::Copy) && size > size_ &&
      ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
    reserved_ = std::max(reserved_, size);
  }
#else
  (void)size;
#endif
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

bool OutputFile::ReaderGone() const {
  if (way_ != Way::Stream || fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
  // A pipe without readers polls as an error; a socket whose peer shut
  // down as hung up.
  pollfd state{fd_, POLLOUT, 0};
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLERR | POLLHUP)) != 0;
}

// An unnamed file can only be linked to a free name: it gets a temporary one
// in `folder`, and from there it goes the named file's way.
void OutputFile::NameUnnamed(const std::string& folder) {
  const std::string proc = ProcPath(fd_);
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryName(folder, options_.temporaryPrefix);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = std::move(name);
      break;
    }
    if (errno != EEXIST || attempt == 100) Fail(FileOperation::Rename, errno);
  }
  tempSlot_ = RegisterTemporaryFile(temp_.c_str());
  unnamed_ = false;
}

void OutputFile::Commit() {
  ThrowIfStopRequested();
  switch (way_) {
    case Way::Replace: CommitReplacement(); return;
    case Way::Copy: CommitCopy(); return;
    case Way::InPlace:
    case Way::Stream: break;
  }
  const int fd = fd_;
  fd_ = -1;
  // Closing reports what a network file system could not write.
  if (::close(fd) != 0) Fail(FileOperation::Close, errno);
}

void OutputFile::CommitReplacement() {
  // Blocks reserved past what was written would stay with the file.
  if (reserved_ > size_ && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) Fail(FileOperation::Write, errno);
  if (unnamed_ && !options_.replaceExisting) {
    // Linking the unnamed file to the target's name refuses an existing
    // name by itself: the file is complete the moment it has a name.
    if (::linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) throw OutputRefused(OutputRefused::Reason::AppearedMeanwhile, target_);
      Fail(FileOperation::Rename, errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      ::unlink(path_.c_str());
      Fail(FileOperation::Close, error);
    }
    return;
  }
  if (unnamed_) NameUnnamed(FolderOf(path_));
  const int fd = fd_;
  fd_ = -1;
  // Closing reports what a network file system could not write; the
  // temporary file is then removed by the destructor, the target untouched.
  if (::close(fd) != 0) Fail(FileOperation::Close, errno);
  if (options_.replaceExisting) {
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) Fail(FileOperation::Rename, errno);
  } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    // File systems without RENAME_NOREPLACE: a hard link also refuses to
    // replace an existing name.
    if (error == EINVAL || error == ENOSYS) error = ::link(temp_.c_str(), path_.c_str()) == 0 ? 0 : errno;
    if (error == EEXIST) throw OutputRefused(OutputRefused::Reason::AppearedMeanwhile, target_);
    if (error != 0) Fail(FileOperation::Rename, error);
    ::unlink(temp_.c_str());
  }
  ForgetTemporary();
  temp_.clear();
}

// The complete bytes go into the target, then the target is cut to their
// length: the target holds its old bytes until the copy starts.
void OutputFile::CommitCopy() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(FileOperation::Size, errno);
  const auto length = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t at = 0; at < length;) {
    const ssize_t n = ::pread(fd_, buffer.data(), std::min<uint64_t>(buffer.size(), length - at),
                              static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(FileOperation::Read, n < 0 ? errno : EIO);
    for (size_t done = 0; done < static_cast<size_t>(n);) {
      // No stop checks here: once the copy has begun, finishing it is what
      // leaves the target whole.
      const ssize_t w = ::pwrite(targetFd_, buffer.data() + done, static_cast<size_t>(n) - done,
                                 static_cast<off_t>(at + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) Fail(FileOperation::Write, w < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(w);
    }
    at += static_cast<uint64_t>(n);
  }
  if (::ftruncate(targetFd_, static_cast<off_t>(length)) != 0) Fail(FileOperation::Write, errno);
  const int target = targetFd_;
  targetFd_ = -1;
  if (::close(target) != 0) Fail(FileOperation::Close, errno);
  ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  ForgetTemporary();
  temp_.clear();
}

}  // namespace playqrt
