#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/directory_host.h"

namespace playqrt {

// One browser entry: what is acted on (`name`, the exact bytes the system
// reported) and what is shown (`caption`, in code page 437).
struct dirrec {
  uint8_t isdir = 0;  // 1 for a directory or drive, 0 for a song file
  std::string name;
  std::string caption;
};

// Directories and song files together; drive entries come on top.
inline constexpr size_t MaxListedEntries = 1023;
inline constexpr std::string_view SongExtension = ".QRT";

// The entries of the current directory: subdirectories, then song files,
// each group in `EntryLess` order, then the drive entries A: up to the
// highest drive that answers (`DriveCount`; 0 where the system has no drive
// letters).
struct DirectoryListing {
  std::vector<dirrec> Entries;
  uint8_t DriveCount = 0;
  std::string StartDir;

  uint16_t EntryCount() const { return static_cast<uint16_t>(Entries.size()); }
};

// The number of drive letters to list: counting down from Z, the first
// drive that answers; every letter from A up to it is listed, whether or not
// the drives in between exist. 0 when none answers.
uint8_t FindDriveCount(const DriveQuery& drives);

// Finds the drives, remembers the start directory and lists the current one.
void InitBrowser(DirectoryListing& listing, const DriveQuery& drives = SystemDrives());
// Changes back to the start directory; failing that is fatal (FileFailure).
void DoneBrowser(DirectoryListing& listing);

void BuildListing(DirectoryListing& listing);
void ScanDirectories(DirectoryListing& listing);
void ScanFiles(DirectoryListing& listing, std::string_view ext);

bool EntryLess(const dirrec& a, const dirrec& b);
// The browser's quicksort with the middle element as pivot; entries with
// equal keys end up in the order its steps produce.
void SortEntries(std::vector<dirrec>& entries, int32_t lo, int32_t hi);

// The last part of the current directory's path ("/" at the root), as the
// window's title names it.
std::string CurrentFolderName();

// Changes the current directory; a failure leaves it as it was and returns
// false. The path is used whole.
bool ChangeDirectory(const std::string& path);

struct SplitPathResult {
  std::string dir;   // up to and including the last separator
  std::string name;  // the rest before its last '.'
  std::string ext;   // the rest from its last '.' on, the dot included
};
SplitPathResult SplitPath(std::string_view path, std::string_view separators = PathSeparators);

}  // namespace playqrt
