#pragma once

// What the Windows implementations of the host layer share: names in the
// system's UTF-16 form, and its error codes in the program's terms. Windows
// only.

#include <windows.h>

#include <string>
#include <string_view>

#include "hostio/file_io.h"

namespace playqrt {

// A UTF-8 name as the wide API takes it.
std::wstring WidePath(std::string_view utf8);
// A wide name or text as the program keeps it (UTF-8).
std::string Utf8Path(std::wstring_view wide);

// The system's text for an error code, without its closing full stop.
std::string SystemMessage(DWORD error);
// The errno value the C runtime gives an error code, for FileFailure's
// HostError (clients ask it for "is a folder" and the like on every host).
int ErrnoFor(DWORD error);

// A folder's name given where a file is wanted: AccessDenied with the same
// reason and errno as elsewhere.
[[noreturn]] void ThrowIsFolder(const std::string& path);
bool IsFolder(const std::wstring& path);

}  // namespace playqrt
