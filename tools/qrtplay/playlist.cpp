/*
 * Builds the list of songs from the command-line inputs and orders it by a seed. Inputs that are
 * not folders pass straight through. Folders go to Lister, which sorts each folder's song names
 * and sub-folder names with NameLess, adds the songs, then recurses into the sub-folders. Lister
 * also remembers each folder it has opened by device and inode. Listing problems become "name:
 * reason" text in `errors` rather than exceptions, so one bad folder does not stop the others.
 */
#include "tools/qrtplay/playlist.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "hostio/shown_name.h"

namespace qrtplay {

namespace {

namespace fs = std::filesystem;

bool IsSongName(const std::string& name) {
  // A name must have at least one byte before ".qrt", so a file named just ".qrt" is not a song.
  // OR-ing with 0x20 lowers the case of ASCII letters: 'Q' (0x51) becomes 'q' (0x71), and no other
  // byte maps onto 'q', 'r' or 't'.
  if (name.size() <= 4) return false;
  const std::string end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 'q' && (end[2] | 0x20) == 'r' && (end[3] | 0x20) == 't';
}

// Names compared as the folder browser compares them: letters without regard
// to case, then byte by byte.
bool NameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    // Only ASCII letters are folded; bytes from 0x80 up, such as UTF-8 ones, compare as they are.
    const unsigned char ux = x >= 'a' && x <= 'z' ? static_cast<unsigned char>(x - 32) : x;
    const unsigned char uy = y >= 'a' && y <= 'z' ? static_cast<unsigned char>(y - 32) : y;
    if (ux != uy) return ux < uy;
  }
  // A name that is a prefix of the other sorts first, so "AB" comes before "abc", which comes
  // before "ABD". Names equal apart from case fall back to plain byte order, so "A.qrt" sorts
  // before "a.qrt" and the order stays strict for std::sort.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string Joined(const std::string& folder, const std::string& name) {
  // A folder given with a trailing '/' does not produce "//" in the song paths.
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

class Lister {
 public:
  Lister(Playlist& list, bool recursive) : list_(list), recursive_(recursive) {}

  void Folder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link back to a folder already listed gives the same device and
    // inode and is skipped; this ends cycles such as a link to an ancestor.
    if (::stat(path.c_str(), &st) != 0 || !visited_.insert({st.st_dev, st.st_ino}).second) return;
    std::vector<std::string> songs, folders;
    std::error_code error;
    fs::directory_iterator it(path, error);
    if (error) {
      list_.errors.push_back(playqrt::ConsoleName(path) + ": " + error.message());
      return;
    }
    // increment with an error_code reports a read failure in `error` instead of throwing; the loop
    // then ends and the failure is recorded below.
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::string name = it->path().filename().string();
      std::error_code typeError;
      // is_directory follows links, so a link to a folder is listed as a folder. An entry whose
      // type cannot be read counts as not a folder and is then judged by its name.
      if (it->is_directory(typeError)) {
        if (recursive_) folders.push_back(name);
      } else if (IsSongName(name)) {
        songs.push_back(name);
      }
    }
    // The entries read before a failure are still sorted and listed.
    if (error) list_.errors.push_back(playqrt::ConsoleName(path) + ": " + error.message());
    std::sort(songs.begin(), songs.end(), NameLess);
    std::sort(folders.begin(), folders.end(), NameLess);
    // All of a folder's own songs come before any of its sub-folders' songs, and each sub-folder
    // is listed in full before the next one.
    for (const std::string& song : songs) list_.songs.push_back(Joined(path, song));
    for (const std::string& folder : folders) Folder(Joined(path, folder));
  }

 private:
  Playlist& list_;
  bool recursive_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

// splitmix64: small, well mixed, and the same everywhere.
uint64_t NextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

Playlist MakePlaylist(const std::vector<std::string>& inputs, bool recursive) {
  Playlist list;
  Lister lister(list, recursive);
  for (const std::string& input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      lister.Folder(input);
    } else {
      // Anything else is tried as a song, so that its own reason (no such
      // file, not a song file) is the one reported.
      list.songs.push_back(input);
    }
  }
  return list;
}

void Shuffle(std::vector<std::string>& songs, uint64_t seed) {
  uint64_t state = seed;
  // Fisher–Yates from the end: for i songs still unplaced, j is drawn from [0, i) and that song is
  // moved to position i-1. An empty list or a single song is left as it is.
  for (size_t i = songs.size(); i > 1; --i) {
    // The modulo's bias is below 2^-40 for any list that fits in memory.
    const size_t j = static_cast<size_t>(NextRandom(state) % i);
    std::swap(songs[i - 1], songs[j]);
  }
}

}  // namespace qrtplay
