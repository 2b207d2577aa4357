#pragma once

// Files the programs write (recordings, renders, the song writer's songs).
// How a target is written depends on what it is:
// - a new name or an existing regular file: the bytes go to a temporary file
//   in the target's folder that is put in place by Commit, so the target is
//   never seen half written and a failure or a signal leaves it as it was.
//   The temporary file is unnamed (O_TMPFILE) where the file system allows,
//   so that no way out, not even SIGKILL, can leave it behind; elsewhere it
//   is a hidden `.playqrt-XXXXXX` file (the prefix is the program's) removed
//   on every way out. An existing file keeps its permission bits and, where
//   the program may set it (as root), its owner. A symbolic link is
//   followed, and the file it leads to is replaced; the link stays;
// - an existing regular file that the user may write but not replace (its
//   folder is not writable, or it is another user's file in a sticky folder
//   such as /tmp): the bytes go to a temporary file in $TMPDIR (else /tmp),
//   and Commit copies them into the target, which was opened for writing at
//   the start but not changed: a failure or a signal before Commit leaves it
//   as it was. Only the copy itself can be cut (by SIGKILL, a second signal
//   or the grace timer of stop_signals.h during it). Where no temporary file
//   can be made at all, the target is written in place;
// - a pipe, a device or a socket: written in place, in order, once: it is
//   never renamed, truncated or seeked (CanSeek is false). A terminal is
//   refused (TargetIsTerminal): binary bytes there only garble the screen,
//   and `/dev/stdout` left on the terminal is a forgotten redirection. Block
//   devices only where the options allow them.
// An existing target the user may not write fails at once (access denied),
// before anything is written. A failing operation throws FileFailure; a stop
// signal while writing throws StopRequested; a target the options refuse
// throws OutputRefused.

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/file_io.h"
#include "hostio/target_conflict.h"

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
  // False refuses an existing target, and a file that appears under the
  // target's name while it is written is not replaced either.
  bool replaceExisting = true;
  // Refuses a regular file that starts like a song.
  bool refuseSongs = false;
  // Files the run reads: never a target.
  std::vector<FileIdentity> inputs = {};
  // Creates the target's missing folders (as mkdir -p would).
  bool createFolders = false;
  // Refuses a block device: audio written over a disk is never meant.
  bool refuseBlockDevices = false;
  // The hidden name of a named temporary file: prefix + six characters.
  std::string temporaryPrefix = ".playqrt-";
  // Where a temporary file goes when the target's folder takes none; empty:
  // $TMPDIR, else /tmp.
  std::string temporaryFolder = {};
};

// A target that the options refuse (the checks qrtrender asks for; the
// program's own refusals are RefusedTarget's console lines above). Why()
// says which; what() is the reason in plain words, for a line that names
// the target first.
class OutputRefused : public std::runtime_error {
 public:
  enum class Reason { IsInput, HoldsSong, Exists, AppearedMeanwhile, BlockDevice, Terminal };
  OutputRefused(Reason reason, std::string target);
  Reason Why() const { return reason_; }
  const std::string& Target() const { return target_; }

 private:
  Reason reason_;
  std::string target_;
};

// The target of OutputFile's second constructor.
struct StandardOutput {};

class OutputFile {
 public:
  explicit OutputFile(std::string target, OutputFileOptions options = {});
  // Standard output, written through its own descriptor, in order, once,
  // whatever it is (a regular file stays the file the shell opened, at the
  // shell's position: `>> log` appends). Refused: a terminal, and whatever
  // the options refuse of a file (an input, a song).
  OutputFile(StandardOutput, const OutputFileOptions& options = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool CanSeek() const { return way_ != Way::Stream; }
  // Appends at the end.
  void Write(std::span<const uint8_t> bytes);
  // Says how large the file will grow, before it is written. A temporary
  // file then gets its blocks in one piece at once (its size stays what has
  // been written), which spares the file system finding room for each
  // write. Only a hint: where it cannot be done, the writes find room as
  // usual and report what fails.
  void Reserve(uint64_t size);
  // Overwrites bytes already written; only where CanSeek.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  uint64_t Size() const { return size_; }
  const std::string& Target() const { return target_; }
  // The descriptor the bytes go to, for a writer of its own (an encoder
  // library); Size then counts only what went through Write.
  int Descriptor() const { return fd_; }
  // Whether the target is a pipe or socket whose reader has gone away: a
  // write failure then means "nobody wants more", not a fault.
  bool ReaderGone() const;
  // Completes the file: puts a temporary file in place or copies it into the
  // target, closes the others. Refused (StopRequested) once a stop signal
  // has arrived, so that a stopped run never changes a target.
  void Commit();

 private:
  enum class Way { Replace, Copy, InPlace, Stream };

  void Check(const struct stat& st, bool exists) const;
  void CreateFolders();
  void OpenReplacement(bool exists, const struct stat& existing);
  void OpenCopy();
  int OpenUnnamed(const std::string& folder);
  int OpenNamed(const std::string& folder);
  void OpenInPlace();
  void OpenStream(const struct stat& st);
  void ConnectSocket();
  void NameUnnamed(const std::string& folder);
  void CommitReplacement();
  void CommitCopy();
  void WriteAll(const uint8_t* data, size_t size, int64_t offset);
  void ForgetTemporary();
  [[noreturn]] void Fail(FileOperation op, int hostError) const;

  std::string target_;  // as given: what reports name
  std::string path_;    // the file written or replaced, links followed
  OutputFileOptions options_;
  Way way_ = Way::Replace;
  int fd_ = -1;
  int targetFd_ = -1;  // the target itself, for the copy way
  bool unnamed_ = false;
  std::string temp_;  // the named temporary file, while it exists
  int tempSlot_ = -1;
  uint64_t size_ = 0;
  uint64_t reserved_ = 0;  // by Reserve, 0 where nothing was
};

}  // namespace playqrt
