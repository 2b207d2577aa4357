#include "tools/qrtrender/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "tools/qrtrender/temp_files.h"

namespace qrtrender {

namespace {

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The mode a newly created file gets here: 0666 less the umask. The umask
// can only be read by setting it, so it is read once, before any file is
// created.
mode_t NewFileMode() {
  static std::once_flag once;
  static mode_t mode;
  std::call_once(once, [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    mode = 0666 & ~mask;
  });
  return mode;
}

// Follows symbolic links to the file they name, which need not exist yet.
bool ResolveLinks(std::string path, std::string* resolved, std::string* error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *resolved = path;
      return true;
    }
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      *error = std::strerror(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string target(link.data(), static_cast<size_t>(n));
    path = target.front() == '/' ? target : Folder(path) + "/" + target;
  }
  *error = std::strerror(ELOOP);
  return false;
}

bool HoldsSong(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char magic[3];
  const ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return n == 3 && (std::memcmp(magic, "TQV", 3) == 0 || std::memcmp(magic, "CQV", 3) == 0);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& target, bool force, const FileIdentity& song,
                                             std::string* error) {
  std::unique_ptr<OutputFile> out(new OutputFile());
  out->force_ = force;
  if (target == "-") {
    if (::isatty(1)) {
      *error = "standard output is a terminal; redirect it or give -o FILE";
      return nullptr;
    }
    out->fd_ = 1;
    out->stream_ = true;
    return out;
  }
  if (!ResolveLinks(target, &out->target_, error)) return nullptr;
  const std::string& path = out->target_;

  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    *error = std::strerror(errno);
    return nullptr;
  }
  mode_t mode = NewFileMode();
  if (exists) {
    if (st.st_dev == song.device && st.st_ino == song.inode) {
      *error = "is the song itself; not replaced";
      return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
      *error = "is a folder";
      return nullptr;
    }
    if (S_ISBLK(st.st_mode)) {
      *error = "is a block device; not written";
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      // A FIFO, a character device or a socket: written in place, never
      // renamed over, so its reader gets the stream.
      out->fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (out->fd_ < 0) {
        *error = std::strerror(errno);
        return nullptr;
      }
      out->ownsFd_ = true;
      out->stream_ = true;
      return out;
    }
    if (HoldsSong(path)) {
      *error = "is a song file; not replaced";
      return nullptr;
    }
    if (!force) {
      *error = "exists; --force replaces it";
      return nullptr;
    }
    if (::access(path.c_str(), W_OK) != 0) {
      *error = std::strerror(errno);
      return nullptr;
    }
    mode = st.st_mode & 07777;
  }

  out->fd_ = CreateTempFile(Folder(path), &out->temp_);
  if (out->fd_ < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  out->ownsFd_ = true;
  // A replaced file keeps its permissions, and its owner when root runs
  // this, so that replacing never widens who may read it.
  if (::fchmod(out->fd_, mode) != 0 ||
      (exists && ::geteuid() == 0 && ::fchown(out->fd_, st.st_uid, st.st_gid) != 0)) {
    *error = std::strerror(errno);
    return nullptr;
  }
  return out;
}

OutputFile::~OutputFile() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) RemoveTempFile(temp_);
}

std::string OutputFile::Commit() {
  if (stream_) return "";
  // close() may be where a network file system reports a failed write.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return std::strerror(errno);
  int failure = 0;
  const bool done = CommitTempFile(temp_, [&] {
    if (force_) {
      if (::rename(temp_.c_str(), target_.c_str()) == 0) return true;
    } else {
      if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return true;
      // File systems without RENAME_NOREPLACE: a hard link also refuses to
      // replace an existing name.
      if ((errno == EINVAL || errno == ENOSYS) && ::link(temp_.c_str(), target_.c_str()) == 0) {
        ::unlink(temp_.c_str());
        return true;
      }
    }
    failure = errno;
    return false;
  });
  if (!done) {
    if (failure == EEXIST) return "appeared while rendering; --force replaces it";
    return std::strerror(failure);
  }
  temp_.clear();
  return "";
}

}  // namespace qrtrender
