// Targets that would destroy what the run reads, on Windows: a file's
// identity is its volume's serial number and its file index.

#include <windows.h>

#include <algorithm>

#include "hostio/target_conflict.h"
#include "hostio/windows_host.h"

namespace playqrt {
namespace {

// Device names in the \\.\ space (pipes, disks, consoles): opening one can
// act on it (a pipe's server sees a client), and none is a regular file.
bool IsDeviceSpace(const std::wstring& path) { return path.rfind(L"\\\\.\\", 0) == 0; }

// An existing regular file, opened for reading, or nothing.
HANDLE OpenRegular(const std::wstring& path) {
  if (IsDeviceSpace(path)) return INVALID_HANDLE_VALUE;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

// Up to `count` bytes from the start, without moving the handle's position
// (standard output's must stay where the shell left it).
std::vector<uint8_t> StartOf(HANDLE handle, size_t count) {
  std::vector<uint8_t> start(count);
  OVERLAPPED at{};
  DWORD got = 0;
  if (!ReadFile(handle, start.data(), static_cast<DWORD>(count), &got, &at)) got = 0;
  start.resize(got);
  return start;
}

TargetConflict Judge(const FileIdentity& target, std::span<const FileIdentity> inputs,
                     const std::vector<uint8_t>& start) {
  if (std::find(inputs.begin(), inputs.end(), target) != inputs.end()) return TargetConflict::IsInput;
  if (HasSongMagic(start)) return TargetConflict::HoldsSong;
  return TargetConflict::None;
}

}  // namespace

TargetConflict ConflictOf(const std::string& path, std::span<const FileIdentity> inputs) {
  HANDLE handle = OpenRegular(WidePath(path));
  if (handle == INVALID_HANDLE_VALUE) return TargetConflict::None;
  FileIdentity identity;
  const bool known = IdentityOf(handle, identity);
  const std::vector<uint8_t> start = StartOf(handle, SongMagicSize);
  CloseHandle(handle);
  return known ? Judge(identity, inputs, start) : TargetConflict::None;
}

TargetConflict StandardOutputConflict(std::span<const FileIdentity> inputs) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  FileIdentity identity;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !IdentityOf(out, identity)) return TargetConflict::None;
  // Standard output is often write-only (`>> file`); the file is then read
  // through a handle of its own, reopened from the same one.
  std::vector<uint8_t> start = StartOf(out, SongMagicSize);
  if (start.empty()) {
    HANDLE reader = ReOpenFile(out, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (reader != INVALID_HANDLE_VALUE) {
      start = StartOf(reader, SongMagicSize);
      CloseHandle(reader);
    }
  }
  return Judge(identity, inputs, start);
}

bool IsStandardOutput(const std::string& path) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  FileIdentity outIdentity, target;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !IdentityOf(out, outIdentity)) return false;
  HANDLE handle = OpenRegular(WidePath(path));
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOf(handle, target);
  CloseHandle(handle);
  return known && target == outIdentity;
}

std::vector<uint8_t> ExistingFileStart(const std::string& path, size_t count) {
  HANDLE handle = OpenRegular(WidePath(path));
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::vector<uint8_t> start = StartOf(handle, count);
  CloseHandle(handle);
  return start;
}

}  // namespace playqrt
