#pragma once

// One output of a render, opened so that a target is never left half
// written: a regular file (or a new name) is written under a temporary name
// in its folder and renamed over the target when complete; standard output,
// a FIFO or a character device is written in place, as a stream.

#include <sys/types.h>

#include <memory>
#include <string>

namespace qrtrender {

// The file a song was read from, so that it is never chosen as its own output.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

class OutputFile {
 public:
  // Checks the target and opens what will be written. Refused, with the
  // reason in *error: a folder, a block device, an existing file without
  // `force`, the song itself, or any file that holds a song (it starts with
  // "TQV" or "CQV"), which not even `force` replaces. A symbolic link is
  // followed: the file it points to is the target and the link stays.
  static std::unique_ptr<OutputFile> Open(const std::string& target, bool force, const FileIdentity& song,
                                          std::string* error);
  ~OutputFile();  // removes the temporary file unless Commit succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int Fd() const { return fd_; }
  bool IsStream() const { return stream_; }

  // Puts the finished file in place (nothing to do for a stream). Without
  // `force`, a file that appeared under the target's name meanwhile is not
  // replaced. Returns an empty string or the reason of the failure.
  std::string Commit();

 private:
  OutputFile() = default;

  int fd_ = -1;
  bool ownsFd_ = false;
  bool stream_ = false;
  bool force_ = false;
  std::string target_;  // the resolved target
  std::string temp_;    // empty for a stream or once committed
};

}  // namespace qrtrender
