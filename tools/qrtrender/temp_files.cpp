#include "tools/qrtrender/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace qrtrender {

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::set<std::string>& Names() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

int CreateTempFile(const std::string& folder, std::string* path) {
  // Hidden and short, so that globs such as *.flac pass it by and a target
  // name at the file-system limit still leaves room for it.
  std::string name = folder + "/.qrtrender-XXXXXX";
  std::lock_guard lock(Lock());
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  Names().insert(name);
  *path = name;
  return fd;
}

bool CommitTempFile(const std::string& path, const std::function<bool()>& commit) {
  std::lock_guard lock(Lock());
  if (!commit()) return false;
  Names().erase(path);
  return true;
}

void RemoveTempFile(const std::string& path) {
  std::lock_guard lock(Lock());
  ::unlink(path.c_str());
  Names().erase(path);
}

void RemoveTempFilesAndExit(int exitCode) {
  Lock().lock();  // never released: the process ends here
  for (const std::string& name : Names()) ::unlink(name.c_str());
  ::_exit(exitCode);
}

}  // namespace qrtrender
