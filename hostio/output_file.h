#pragma once

// Files the program writes (recordings, and the song writer's songs). How a
// target is written depends on what it is:
// - a new name or an existing regular file: the bytes go to a temporary file
//   in the target's folder that is put in place by Commit, so the target is
//   never seen half written and a failure leaves it as it was. The temporary
//   file is unnamed (O_TMPFILE) where the file system allows, so that no way
//   out, not even SIGKILL, can leave it behind; elsewhere it is a hidden
//   `.playqrt-XXXXXX` file removed on every way out. An existing file keeps
//   its permission bits and, where the program may set it (as root), its
//   owner. A symbolic link is followed, and the file it leads to is replaced;
//   the link stays;
// - an existing regular file whose folder the user may not write but which
//   the user may write itself: written in place;
// - a pipe, a device or a socket: written in place, in order, once: it is
//   never renamed, truncated or seeked (CanSeek is false). A terminal is
//   refused (TargetIsTerminal): binary bytes there only garble the screen,
//   and `/dev/stdout` left on the terminal is a forgotten redirection.
// An existing target the user may not write fails at once (access denied),
// before anything is written. A failing operation throws FileFailure; a stop
// signal while writing throws StopRequested.

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/file_io.h"

namespace playqrt {

// A target refused before anything is written to it; what() is the line the
// console shows.
class RefusedTarget : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view TargetIsTerminalMessage = "?Target Is A Terminal  ERROR";

class TargetIsTerminal : public RefusedTarget {
 public:
  TargetIsTerminal() : RefusedTarget(std::string(TargetIsTerminalMessage)) {}
};

struct OutputFileOptions {
  // False uses the named temporary file even where an unnamed one would do
  // (the tests of that way).
  bool unnamedTemporary = true;
};

class OutputFile {
 public:
  explicit OutputFile(std::string target, OutputFileOptions options = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool CanSeek() const { return way_ != Way::Stream; }
  // Appends at the end.
  void Write(std::span<const uint8_t> bytes);
  // Overwrites bytes already written; only where CanSeek.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  uint64_t Size() const { return size_; }
  const std::string& Target() const { return target_; }
  // Completes the file: puts a temporary file in place, closes the others.
  // Refused (StopRequested) once a stop signal has arrived, so that a
  // stopped run never replaces a target.
  void Commit();

 private:
  enum class Way { Replace, InPlace, Stream };

  void OpenReplacement(bool exists, const struct stat& existing, bool unnamed);
  int OpenUnnamed(const std::string& folder);
  int OpenNamed(const std::string& folder);
  void OpenInPlace();
  void OpenStream(const struct stat& st);
  void ConnectSocket();
  void NameUnnamed();
  void WriteAll(const uint8_t* data, size_t size, int64_t offset);
  [[noreturn]] void Fail(FileOperation op, int hostError) const;

  std::string target_;  // as given: what reports name
  std::string path_;    // the file written or replaced, links followed
  Way way_ = Way::Replace;
  int fd_ = -1;
  bool unnamed_ = false;
  std::string temp_;  // the named temporary file, while it exists
  uint64_t size_ = 0;
};

// Whether `path` names the file standard output goes to (the same pipe,
// terminal or file), so that console lines can keep out of it.
bool IsStandardOutput(const std::string& path);

// Up to `count` first bytes of `path` when it is an existing regular file
// that can be read; nothing otherwise. Never waits on a pipe.
std::vector<uint8_t> ExistingFileStart(const std::string& path, size_t count);

}  // namespace playqrt
