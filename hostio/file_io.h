#pragma once

// The program's byte-file operations. A failing operation throws
// FileFailure, which the entry turns into the fatal report and exit number.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace playqrt {

// The failure numbers the program exits with.
enum FileErrorNumber : int {
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  DiskReadError = 100,
  DiskWriteError = 101,
  FileNotOpen = 103,
};

enum class FileOperation { Open, Create, Read, Write, Seek, Size, Close, Rename, ChangeDirectory };

class FileFailure : public std::runtime_error {
 public:
  FileFailure(int number, std::string path, std::string reason, int hostError = 0);
  int Number() const { return number_; }
  const std::string& Path() const { return path_; }
  // The errno value behind the failure (on Windows, the errno that the C
  // runtime gives the system's error), 0 where there was none.
  int HostError() const { return hostError_; }

 private:
  int number_;
  std::string path_;
  int hostError_;
};

// Maps the host's error code for a failed operation (errno; on Windows the
// system's error code, whose first numbers are these very ones) onto the
// failure numbers.
int FileErrorNumberFor(FileOperation op, int hostError, const std::string& path);

// The one-line report written before the program stops, with the file's
// name as the console shows it (control characters escaped).
std::string FileFailureReport(const FileFailure& failure);
// The same report with the name given as `shownPath` (the screen's form).
std::string FileFailureReport(const FileFailure& failure, std::string_view shownPath);

[[noreturn]] void ThrowFileFailure(FileOperation op, int hostError, const std::string& path);

// A file longer than its reader takes: a read failure (DiskReadError) of its
// own kind, so that a client can say it in its own words.
class FileTooLarge : public FileFailure {
 public:
  FileTooLarge(std::string path, uint64_t limit, std::string reason = "file too large");
  uint64_t Limit() const { return limit_; }

 private:
  uint64_t limit_;
};

// The most bytes a whole-file read holds by default: a song can be no
// larger (its sizes are 32-bit), and neither can a text the tools read.
inline constexpr uint64_t MaxWholeFileSize = 0xFFFFFFFFull;

struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
};

// A file opened read-only and read from its start to its end, however much
// the file system says it holds: pipes, terminals and /proc files report 0.
// Reading never goes beyond a limit: a file longer than it fails with
// FileTooLarge after at most limit + 1 bytes (at once, for a regular file
// whose size says so), so that an endless pipe costs bounded memory and time.
// A read waiting on a pipe gives way to a stop signal (StopRequested).
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads until `buffer` is full or the file ends; the number of bytes read.
  size_t ReadUpTo(std::span<uint8_t> buffer);
  // The bytes already read (`start`) followed by everything up to the end,
  // then closes the file. More than `limit` bytes in all throw FileTooLarge.
  FileBytes ReadToEnd(std::span<const uint8_t> start, uint64_t limit = MaxWholeFileSize);

  // The file's identity, to tell whether an output would be this very file.
  uint64_t Device() const { return device_; }
  uint64_t Inode() const { return inode_; }

 private:
  [[noreturn]] void Fail(FileOperation op, int hostError);
  // Closes the file: 0, or the host's error code when closing failed.
  int Release();

  std::string path_;
  int fd_ = -1;
  uint64_t sizeHint_ = 0;  // what the file system reports, for the first buffer
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// Reads a whole file, opened read-only.
FileBytes ReadWholeFile(const std::string& path, uint64_t limit = MaxWholeFileSize);

}  // namespace playqrt
