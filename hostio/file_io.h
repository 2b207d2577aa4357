#pragma once

// The program's byte-file operations. A failing operation throws
// FileFailure, which the entry turns into the fatal report and exit number.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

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
  FileFailure(int number, std::string path, std::string reason);
  int Number() const { return number_; }
  const std::string& Path() const { return path_; }

 private:
  int number_;
  std::string path_;
};

// Maps the host's errno for a failed operation onto the failure numbers.
int FileErrorNumberFor(FileOperation op, int hostError, const std::string& path);

// The one-line report written before the program stops.
std::string FileFailureReport(const FileFailure& failure);

[[noreturn]] void ThrowFileFailure(FileOperation op, int hostError, const std::string& path);

struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
};

// Reads a whole file, opened read-only. Files of 4 GiB and more cannot be
// songs and fail as read errors.
FileBytes ReadWholeFile(const std::string& path);

// A file that appears under its name only when complete: it is written under
// a temporary name in the target's folder and renamed over the target by
// Commit. Until then an existing target is untouched; destroying an
// uncommitted file removes the temporary one.
class AtomicOutputFile {
 public:
  explicit AtomicOutputFile(std::string target);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  void Write(std::span<const uint8_t> bytes);
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  uint64_t Size() const { return size_; }
  void Commit();

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace playqrt
