#include "browser/directory_listing.h"

#include "browser/directory_host.h"
#include "hostio/file_io.h"
#include "hostio/cp437_text.h"
#include "textscreen/text_screen.h"

namespace playqrt {
namespace {

constexpr size_t EntryCapacity = 1057;
constexpr size_t DirectoryShownChars = 74;
constexpr size_t FileShownChars = 76;

// The caption form of a name: in the screen's code page, one character per
// character of the name, so that the cut never splits one.
std::string Shortened(const std::string& name, size_t keep) {
  const std::string shown = Utf8ToCp437(name);
  return shown.size() > keep ? shown.substr(0, keep) + ".." : shown;
}

// "<name>", the caption form of a directory or drive.
std::string Bracketed(std::string_view shown) {
  std::string caption;
  caption.reserve(shown.size() + 2);
  caption += '<';
  caption += shown;
  caption += '>';
  return caption;
}

}  // namespace

uint8_t FindDriveCount(const DriveQuery& drives) {
  uint8_t count = 26;
  while (count > 0 && !drives.DriveAnswers(count)) --count;
  return count;
}

void InitBrowser(DirectoryListing& listing, const DriveQuery& drives) {
  listing.DriveCount = FindDriveCount(drives);
  listing.Entries.reserve(EntryCapacity);
  listing.StartDir = CurrentDirectory();
  BuildListing(listing);
}

void DoneBrowser(DirectoryListing& listing) {
  if (const int error = ChangeCurrentDirectory(listing.StartDir); error != 0) {
    ThrowFileFailure(FileOperation::ChangeDirectory, error, listing.StartDir);
  }
  listing.Entries.clear();
  listing.Entries.shrink_to_fit();
}

void BuildListing(DirectoryListing& listing) {
  listing.Entries.clear();
  ScanDirectories(listing);
  ScanFiles(listing, SongExtension);
  if (listing.EntryCount() > 0) SortEntries(listing.Entries, 0, listing.EntryCount() - 1);
  for (int d = 0; d < listing.DriveCount; ++d) {
    const std::string drive{static_cast<char>('A' + d), ':'};
    listing.Entries.push_back({1, drive, Bracketed(drive)});
  }
}

void ScanDirectories(DirectoryListing& listing) {
  // The root has no parent, so it gets no parent entry even though the
  // system reports one.
  const bool atRoot = IsRootDirectory(CurrentDirectory());
  bool parentListed = false;
  ForEachEntry([&](const std::string& name, EntryKind kind) {
    if (kind != EntryKind::Directory || listing.Entries.size() >= MaxListedEntries || name == ".") return;
    if (name == ".." && atRoot) return;
    parentListed = parentListed || name == "..";
    listing.Entries.push_back({1, name, Bracketed(Shortened(name, DirectoryShownChars))});
  });
  // Every other folder has a parent, also one whose entries cannot be read
  // (searchable but not readable): without <..> the only way out of it
  // would be Escape, which ends the program.
  if (!atRoot && !parentListed && listing.Entries.size() < MaxListedEntries) {
    listing.Entries.push_back({1, "..", "<..>"});
  }
}

void ScanFiles(DirectoryListing& listing, std::string_view ext) {
  ForEachEntry([&](const std::string& name, EntryKind kind) {
    if (kind != EntryKind::SongCandidate || name.size() < ext.size() || listing.Entries.size() >= MaxListedEntries) {
      return;
    }
    if (UpperText(std::string_view(name).substr(name.size() - ext.size())) != ext) return;
    listing.Entries.push_back({0, name, Shortened(name, FileShownChars)});
  });
}

bool EntryLess(const dirrec& a, const dirrec& b) {
  if (a.isdir != b.isdir) return a.isdir > b.isdir;
  // std::string compares chars as unsigned bytes through char_traits.
  return UpperText(a.caption) < UpperText(b.caption);
}

void SortEntries(std::vector<dirrec>& entries, int32_t lo, int32_t hi) {
  int32_t i = lo;
  int32_t j = hi;
  const dirrec pivot = entries[static_cast<size_t>((lo + hi) / 2)];
  do {
    while (EntryLess(entries[static_cast<size_t>(i)], pivot)) ++i;
    while (EntryLess(pivot, entries[static_cast<size_t>(j)])) --j;
    if (i <= j) {
      std::swap(entries[static_cast<size_t>(i)], entries[static_cast<size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) SortEntries(entries, lo, j);
  if (i < hi) SortEntries(entries, i, hi);
}

std::string CurrentFolderName() {
  const std::string dir = CurrentDirectory();
  const size_t slash = dir.find_last_of(PathSeparators);
  if (dir.empty() || slash == std::string::npos || IsRootDirectory(dir)) return dir;
  return dir.substr(slash + 1);
}

bool ChangeDirectory(const std::string& path) {
  // A failed change leaves the current directory as it was, so there is
  // nothing to go back to.
  return ChangeCurrentDirectory(path) == 0;
}

SplitPathResult SplitPath(std::string_view path, std::string_view separators) {
  SplitPathResult parts;
  size_t slash = path.find_last_of(separators);
  std::string_view rest = path;
  if (slash != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, slash + 1));
    rest = path.substr(slash + 1);
  }
  size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(rest);
  } else {
    parts.name = std::string(rest.substr(0, dot));
    parts.ext = std::string(rest.substr(dot));
  }
  return parts;
}

}  // namespace playqrt
