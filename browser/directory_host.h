#pragma once

// What the directory listing asks of the system: the entries of the current
// directory, the current directory itself, changing it, and which drives
// answer. One implementation per system (directory_host_posix.cpp,
// directory_host_windows.cpp); the listing above it is the same everywhere.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace playqrt {

enum class EntryKind { Directory, SongCandidate, Other };

// Walks the current directory in the order the system returns its entries,
// hidden ones included, with their names as UTF-8, and releases the search
// when done. Directories are what can be entered and regular files what can
// be read; links count as what they lead to. Other files (pipes, devices,
// dangling links) are Other: opening a pipe as a song would block forever.
void ForEachEntry(const std::function<void(const std::string&, EntryKind)>& visit);

// The current directory's path, empty when the system cannot say.
std::string CurrentDirectory();
// Whether `dir` is the root of its file system ("/"; "C:\" and the share of
// a network path on Windows): the parent entry is not listed there.
bool IsRootDirectory(std::string_view dir);
// Changes the current directory: 0, or the host's error code, in which case
// the current directory is unchanged.
int ChangeCurrentDirectory(const std::string& path);

// The characters that end a folder's part of a path ("/"; also "\" and a
// drive's ":" on Windows).
#ifdef _WIN32
inline constexpr std::string_view PathSeparators = "\\/:";
#else
inline constexpr std::string_view PathSeparators = "/";
#endif

// Whether a drive answers: the free-space query on its root directory
// succeeds. Drives are numbered 1 (A) to 26 (Z).
class DriveQuery {
 public:
  virtual ~DriveQuery() = default;
  virtual bool DriveAnswers(int drive) const = 0;
};

// The system's drives: on Windows the free-space query on "X:\"; elsewhere
// there are no drive letters and none answers.
const DriveQuery& SystemDrives();

}  // namespace playqrt
