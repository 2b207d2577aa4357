#include <windows.h>

#include "browser/directory_host.h"
#include "hostio/windows_host.h"

namespace playqrt {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

class FreeSpaceQuery : public DriveQuery {
 public:
  bool DriveAnswers(int drive) const override {
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + drive - 1), L':', L'\\', L'\0'};
    // A drive without a medium (an empty card reader) must not make the
    // system ask the user to insert one: it simply does not answer.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    ULARGE_INTEGER available, total, free;
    const bool answers = GetDiskFreeSpaceExW(root, &available, &total, &free) != 0;
    SetErrorMode(previous);
    return answers;
  }
};

}  // namespace

void ForEachEntry(const std::function<void(const std::string&, EntryKind)>& visit) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(L"*", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Links to folders (junctions, folder links) carry the folder flag and
    // enter like folders; a search never reports devices.
    const EntryKind kind =
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory : EntryKind::SongCandidate;
    visit(Utf8Path(found.cFileName), kind);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::string CurrentDirectory() {
  std::wstring dir(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
    if (length == 0) return {};
    if (length < dir.size()) {
      dir.resize(length);
      return Utf8Path(dir);
    }
    dir.resize(length);
  }
}

bool IsRootDirectory(std::string_view dir) {
  if (dir.size() == 3 && dir[1] == ':' && IsSeparator(dir[2])) return true;
  // \\server\share, with or without its closing separator.
  if (dir.size() > 2 && IsSeparator(dir[0]) && IsSeparator(dir[1])) {
    int parts = 0;
    for (size_t at = 2; at < dir.size(); ++at) {
      if (!IsSeparator(dir[at]) && (at == 2 || IsSeparator(dir[at - 1]))) ++parts;
    }
    return parts <= 2;
  }
  return false;
}

int ChangeCurrentDirectory(const std::string& path) {
  return SetCurrentDirectoryW(WidePath(path).c_str()) ? 0 : static_cast<int>(GetLastError());
}

const DriveQuery& SystemDrives() {
  static const FreeSpaceQuery drives;
  return drives;
}

}  // namespace playqrt
