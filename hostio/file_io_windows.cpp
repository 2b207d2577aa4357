// The byte-file operations on Windows: names through the wide API, so that
// every name the file system holds can be opened, and the system's error
// codes mapped onto the failure numbers (its first codes are those very
// numbers). Files are held as C runtime descriptors over the system's
// handles, as elsewhere.

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

#include "hostio/file_io.h"
#include "hostio/stop_signals.h"
#include "hostio/windows_host.h"

namespace playqrt {

int FileErrorNumberFor(FileOperation op, int hostError, const std::string&) {
  switch (static_cast<DWORD>(hostError)) {
    case ERROR_FILE_NOT_FOUND: return op == FileOperation::ChangeDirectory ? PathNotFound : FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_NOT_READY: return PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return AccessDenied;
    case ERROR_INVALID_HANDLE: return FileNotOpen;
    default: break;
  }
  switch (op) {
    case FileOperation::Read:
    case FileOperation::Size: return DiskReadError;
    case FileOperation::Write:
    case FileOperation::Seek:
    case FileOperation::Close:
    case FileOperation::Rename: return DiskWriteError;
    case FileOperation::ChangeDirectory: return PathNotFound;
    case FileOperation::Open:
    case FileOperation::Create: return AccessDenied;
  }
  return AccessDenied;
}

void ThrowFileFailure(FileOperation op, int hostError, const std::string& path) {
  const auto error = static_cast<DWORD>(hostError);
  throw FileFailure(FileErrorNumberFor(op, hostError, path), path, SystemMessage(error), ErrnoFor(error));
}

InputFile::InputFile(const std::string& path) : path_(path) {
  const std::wstring wide = WidePath(path);
  // Others may go on reading, writing, renaming or deleting the file while
  // it is read, as they may on other systems.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsFolder(wide)) ThrowIsFolder(path);
    ThrowFileFailure(FileOperation::Open, static_cast<int>(error), path);
  }
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(handle);
    ThrowFileFailure(FileOperation::Open, ERROR_TOO_MANY_OPEN_FILES, path);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
    device_ = info.dwVolumeSerialNumber;
    inode_ = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    sizeHint_ = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0) Release();
}

void InputFile::Fail(FileOperation op, int hostError) {
  Release();
  ThrowFileFailure(op, hostError, path_);
}

size_t InputFile::ReadUpTo(std::span<uint8_t> buffer) {
  // In pieces, so that a stop request is seen while a large file is read.
  constexpr size_t Piece = 16 * 1024 * 1024;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  size_t done = 0;
  while (done < buffer.size()) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min(buffer.size() - done, Piece));
    if (!ReadFile(handle, buffer.data() + done, want, &got, nullptr)) {
      const DWORD error = GetLastError();
      // A pipe whose writer has finished ends there.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      Fail(FileOperation::Read, static_cast<int>(error));
    }
    ThrowIfStopRequested();
    if (got == 0) break;
    done += got;
  }
  return done;
}

int InputFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return _close(fd) == 0 ? 0 : static_cast<int>(ERROR_INVALID_HANDLE);
}

}  // namespace playqrt
