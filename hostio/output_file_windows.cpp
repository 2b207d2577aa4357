// Output targets on Windows (see output_file.h for the rules):
// - a new name or an existing regular file: the bytes go to a temporary file
//   in the target's folder, which Commit moves over the target in one step
//   (MoveFileExW with MOVEFILE_REPLACE_EXISTING). The temporary file is open
//   with delete sharing, so that a stop request's immediate exit can delete
//   it while it is still open. An existing target that may not be written
//   (read-only, or another program's that denies writing) fails at once,
//   before any work;
// - a device (NUL, a pipe, a serial port): written in place, in order, once.
//   The console (CON, or standard output left on it) is refused like a
//   terminal elsewhere, and so are disks and volumes (\\.\C:) where the
//   options refuse block devices.
// Files are held as C runtime descriptors over the system's handles, so
// that an encoder library can be given one.

#include <windows.h>
#include <io.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "hostio/output_file.h"
#include "hostio/stop_signals.h"
#include "hostio/windows_host.h"

namespace playqrt {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder a temporary file for `path` goes in, ending in a separator or
// a drive's colon ("" is the current folder).
std::string FolderPrefix(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

std::string TemporaryName(const std::string& target, const std::string& prefix) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string name = FolderPrefix(target) + prefix;
  for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
  return name;
}

bool IsDeviceSpace(const std::string& path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == '.' && IsSeparator(path[3]);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// "CON" and "CONOUT$" (any case, also as \\.\CON): the console's names.
bool NamesTheConsole(std::string_view path) {
  if (IsDeviceSpace(std::string(path))) path.remove_prefix(4);
  std::string name(path);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name == "CON" || name == "CONOUT$";
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

const char* RefusalText(OutputRefused::Reason reason) {
  switch (reason) {
    case OutputRefused::Reason::IsInput: return "is the song itself; not replaced";
    case OutputRefused::Reason::HoldsSong: return "is a song file; not replaced";
    case OutputRefused::Reason::Exists: return "exists; not replaced";
    case OutputRefused::Reason::AppearedMeanwhile: return "appeared while writing; not replaced";
    case OutputRefused::Reason::BlockDevice: return "is a block device; not written";
    case OutputRefused::Reason::Terminal: return "is a terminal; not written";
  }
  return "refused";
}

// Creates the missing folders on the way to `path`'s folder.
void CreateFoldersFor(const std::string& path) {
  const std::string folder = FolderPrefix(path);
  for (size_t at = 0; at < folder.size(); ++at) {
    if (!IsSeparator(folder[at]) || at == 0 || folder[at - 1] == ':' || IsSeparator(folder[at - 1])) continue;
    const std::string part = folder.substr(0, at);
    if (!CreateDirectoryW(WidePath(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      ThrowFileFailure(FileOperation::Create, static_cast<int>(GetLastError()), part);
    }
  }
}

}  // namespace

OutputRefused::OutputRefused(Reason reason, std::string target)
    : std::runtime_error(RefusalText(reason)), reason_(reason), target_(std::move(target)) {}

OutputFile::OutputFile(std::string target, OutputFileOptions options)
    : target_(std::move(target)), path_(target_), options_(std::move(options)) {
  // The console by name is refused like the console reached through a
  // handle below, also where the program has none to open.
  if (NamesTheConsole(target_)) throw TargetIsTerminal();
  const std::wstring wide = WidePath(target_);
  if (IsFolder(wide)) ThrowIsFolder(target_);
  // Opening what is there, without changing it, tells a device from a
  // file, and an existing file that may not be written from one that may.
  HANDLE existing = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND && options_.createFolders) {
      CreateFoldersFor(target_);
    } else if (error != ERROR_FILE_NOT_FOUND) {
      Fail(FileOperation::Create, static_cast<int>(error));
    }
  } else if (GetFileType(existing) != FILE_TYPE_DISK || IsDeviceSpace(target_)) {
    way_ = Way::Stream;
    if (IsConsole(existing)) {
      CloseHandle(existing);
      throw TargetIsTerminal();
    }
    if (GetFileType(existing) == FILE_TYPE_DISK && options_.refuseBlockDevices) {
      CloseHandle(existing);
      throw OutputRefused(OutputRefused::Reason::BlockDevice, target_);
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(existing);
      Fail(FileOperation::Create, ERROR_TOO_MANY_OPEN_FILES);
    }
    return;
  } else {
    CloseHandle(existing);
    // A read-only file cannot be replaced, and is not to be: say so now,
    // not after the whole song was rendered (opening it for writing may
    // have succeeded where the system does not check, as Wine for root).
    if ((GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
      Fail(FileOperation::Create, ERROR_ACCESS_DENIED);
    }
    switch (ConflictOf(target_, options_.inputs)) {
      case TargetConflict::IsInput: throw OutputRefused(OutputRefused::Reason::IsInput, target_);
      case TargetConflict::HoldsSong:
        if (options_.refuseSongs) throw OutputRefused(OutputRefused::Reason::HoldsSong, target_);
        break;
      case TargetConflict::None: break;
    }
    if (!options_.replaceExisting) throw OutputRefused(OutputRefused::Reason::Exists, target_);
  }

  way_ = Way::Replace;
  HANDLE temp = INVALID_HANDLE_VALUE;
  for (int attempt = 0; temp == INVALID_HANDLE_VALUE; ++attempt) {
    std::string name = TemporaryName(target_, options_.temporaryPrefix);
    temp = CreateFileW(WidePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp != INVALID_HANDLE_VALUE) {
      temp_ = std::move(name);
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS || attempt == 100) {
      Fail(FileOperation::Create, static_cast<int>(error));
    }
  }
  tempSlot_ = RegisterTemporaryFile(temp_.c_str());
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(temp), _O_BINARY | _O_RDWR);
  if (fd_ < 0) {
    CloseHandle(temp);
    Fail(FileOperation::Create, ERROR_TOO_MANY_OPEN_FILES);
  }
}

OutputFile::OutputFile(StandardOutput, const OutputFileOptions& options)
    : target_("standard output"), path_("standard output"), options_(options), way_(Way::Stream) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) Fail(FileOperation::Create, ERROR_INVALID_HANDLE);
  if (IsConsole(out)) throw OutputRefused(OutputRefused::Reason::Terminal, target_);
  switch (StandardOutputConflict(options_.inputs)) {
    case TargetConflict::IsInput: throw OutputRefused(OutputRefused::Reason::IsInput, target_);
    case TargetConflict::HoldsSong:
      if (options_.refuseSongs) throw OutputRefused(OutputRefused::Reason::HoldsSong, target_);
      break;
    case TargetConflict::None: break;
  }
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    Fail(FileOperation::Create, static_cast<int>(GetLastError()));
  }
  // Binary: the C runtime would otherwise turn each 0x0A into 0x0D 0x0A
  // for a writer that goes through the descriptor.
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(copy);
    Fail(FileOperation::Create, ERROR_TOO_MANY_OPEN_FILES);
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) _close(fd_);
  if (!temp_.empty()) DeleteFileW(WidePath(temp_).c_str());
  ForgetTemporary();
}

void OutputFile::Fail(FileOperation op, int hostError) const { ThrowFileFailure(op, hostError, target_); }

void OutputFile::ForgetTemporary() {
  UnregisterTemporaryFile(tempSlot_);
  tempSlot_ = -1;
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  WriteAll(bytes.data(), bytes.size(), way_ == Way::Stream ? -1 : static_cast<int64_t>(size_));
  size_ += bytes.size();
}

void OutputFile::Reserve(uint64_t size) {
  // Only a hint, and not taken here: NTFS finds room as the file grows, and
  // an allocation made ahead would have to be given back at Commit.
  (void)size;
}

void OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!CanSeek()) throw std::logic_error("OutputFile::WriteAt on a target that cannot seek");
  WriteAll(bytes.data(), bytes.size(), static_cast<int64_t>(offset));
  size_ = std::max<uint64_t>(size_, offset + bytes.size());
}

// Writes everything, at `offset` or (-1) where the handle stands.
void OutputFile::WriteAll(const uint8_t* data, size_t size, int64_t offset) {
  ThrowIfStopRequested();
  const HANDLE handle = HandleOf(fd_);
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    if (offset >= 0) {
      const auto position = static_cast<uint64_t>(offset) + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
    }
    const auto piece = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data + done, piece, &written, offset >= 0 ? &at : nullptr)) {
      Fail(FileOperation::Write, static_cast<int>(GetLastError()));
    }
    if (written == 0) Fail(FileOperation::Write, ERROR_DISK_FULL);
    done += written;
  }
}

bool OutputFile::ReaderGone() const {
  if (way_ != Way::Stream || fd_ < 0) return false;
  const HANDLE handle = HandleOf(fd_);
  if (GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // Writing nothing to a pipe whose reader has closed it fails.
  DWORD written = 0;
  if (WriteFile(handle, "", 0, &written, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

void OutputFile::Commit() {
  ThrowIfStopRequested();
  const int fd = fd_;
  fd_ = -1;
  // Closing hands what the file system could not write yet to it; the
  // temporary file is then removed by the destructor, the target untouched.
  if (_close(fd) != 0) Fail(FileOperation::Close, ERROR_WRITE_FAULT);
  if (way_ != Way::Replace) return;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (options_.replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(WidePath(temp_).c_str(), WidePath(path_).c_str(), flags)) {
    const DWORD error = GetLastError();
    if (!options_.replaceExisting && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      throw OutputRefused(OutputRefused::Reason::AppearedMeanwhile, target_);
    }
    Fail(FileOperation::Rename, static_cast<int>(error));
  }
  ForgetTemporary();
  temp_.clear();
}

}  // namespace playqrt
