#pragma once

// Code page 437, the screen's character set, and the Unicode text of the host
// (file names are UTF-8 bytes here).

#include <string>
#include <string_view>

namespace playqrt {

// A UTF-8 name for the screen: each character that code page 437 has
// becomes its code, every other one (control characters included) and each
// byte that is not UTF-8 becomes '?'. One screen character per character, so
// the result can be cut by characters.
std::string Utf8ToCp437(std::string_view text);

// The other way, for console lines (UTF-8 here): each code page 437
// character becomes its Unicode twin; the bytes below 0x80 stay as they are
// (a line end stays a line end).
std::string Cp437ToUtf8(std::string_view text);

}  // namespace playqrt
