/*
 * Supplies the browser's POSIX host calls: entries of the current directory come from readdir,
 * each classified with stat; the working directory is read with getcwd and changed with chdir; and
 * the drive query never answers, so no drive entries appear.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "browser/directory_host.h"

namespace playqrt {
namespace {

EntryKind KindOf(const char* name) {
  struct stat st {};
  // A name that stat rejects, or anything that is neither a folder nor a regular file, such as a
  // fifo, is Other.
  if (::stat(name, &st) != 0) return EntryKind::Other;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  if (S_ISREG(st.st_mode)) return EntryKind::SongCandidate;
  return EntryKind::Other;
}

class NoDrives : public DriveQuery {
 public:
  bool DriveAnswers(int) const override { return false; }
};

}  // namespace

void ForEachEntry(const std::function<void(const std::string&, EntryKind)>& visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("."), ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) visit(entry->d_name, KindOf(entry->d_name));
}

std::string CurrentDirectory() {
  std::string dir(4096, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr) {
    // Only ERANGE grows the buffer, by doubling it; any other error yields an empty string.
    if (errno != ERANGE) return {};
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::char_traits<char>::length(dir.c_str()));
  return dir;
}

bool IsRootDirectory(std::string_view dir) { return dir == "/"; }

int ChangeCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

const DriveQuery& SystemDrives() {
  static const NoDrives none;
  return none;
}

}  // namespace playqrt
