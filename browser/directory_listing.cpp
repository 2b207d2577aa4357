#include "browser/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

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

std::string CurrentDirectory() {
  std::string dir(4096, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return {};
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::char_traits<char>::length(dir.c_str()));
  return dir;
}

enum class EntryKind { Directory, SongCandidate, Other };

// Directories are what can be entered and regular files what can be read;
// links count as what they point to. Other files (pipes, devices, dangling
// links) are never listed: opening a pipe as a song would block forever.
EntryKind KindOf(const char* name) {
  struct stat st {};
  if (::stat(name, &st) != 0) return EntryKind::Other;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  if (S_ISREG(st.st_mode)) return EntryKind::SongCandidate;
  return EntryKind::Other;
}

// Walks the current directory in the order the system returns its entries,
// hidden ones included, and releases the search handle when done.
void ForEachEntry(const std::function<void(const std::string&, EntryKind)>& visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) visit(entry->d_name, KindOf(entry->d_name));
}

}  // namespace

void InitBrowser(DirectoryListing& listing) {
  listing.DriveCount = 0;
  listing.Entries.reserve(EntryCapacity);
  listing.StartDir = CurrentDirectory();
  BuildListing(listing);
}

void DoneBrowser(DirectoryListing& listing) {
  if (::chdir(listing.StartDir.c_str()) != 0) ThrowFileFailure(FileOperation::ChangeDirectory, errno, listing.StartDir);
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
  const bool atRoot = CurrentDirectory() == "/";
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
  const size_t slash = dir.rfind('/');
  if (dir.empty() || slash == std::string::npos || dir == "/") return dir;
  return dir.substr(slash + 1);
}

bool ChangeDirectory(const std::string& path) {
  // A failed change leaves the current directory as it was, so there is
  // nothing to go back to.
  return ::chdir(path.c_str()) == 0;
}

SplitPathResult SplitPath(std::string_view path) {
  SplitPathResult parts;
  size_t slash = path.rfind('/');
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
