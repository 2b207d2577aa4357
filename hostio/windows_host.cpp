/*
 * Names pass between UTF-8 and the wide API through the UTF-16 routines, so the same surrogate
 * rules apply, and system error codes become a trimmed message text or an errno value.
 */
#include "hostio/windows_host.h"

#include <cerrno>

#include "hostio/wide_text.h"

namespace playqrt {

std::wstring WidePath(std::string_view utf8) {
  const std::u16string wide = Utf16FromUtf8(utf8);
  // Each UTF-16 unit becomes one wchar_t, which is 16 bits on Windows.
  return std::wstring(wide.begin(), wide.end());
}

std::string Utf8Path(std::wstring_view wide) {
  return Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Without system text, the message is the code in decimal after "system error".
  if (length == 0 || text == nullptr) return "system error " + std::to_string(error);
  std::wstring message(text, length);
  // FormatMessageW allocated this buffer for the call, so it is freed once copied.
  LocalFree(text);
  // Strips the trailing line break, spaces and full stops the system text ends with.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' ||
                              message.back() == L'.')) {
    message.pop_back();
  }
  return Utf8Path(message);
}

int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    // Any code not listed becomes EIO.
    default: return EIO;
  }
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A missing path gives INVALID_FILE_ATTRIBUTES and counts as no folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void ThrowIsFolder(const std::string& path) { throw FileFailure(AccessDenied, path, "Is a directory", EISDIR); }

}  // namespace playqrt
