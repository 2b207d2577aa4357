#pragma once

// Code page 437, the screen's character set, and the Unicode text of the host
// (file names are UTF-8 bytes here).

#include <cstdint>
#include <string>
#include <string_view>

namespace playqrt {

// The Unicode character a printable code page 437 byte shows; the bytes
// below 0x20 and 0x7F are taken as the control characters they stand for.
char32_t Cp437CodePoint(uint8_t byte);

// A UTF-8 name for the screen: each character that code page 437 has
// becomes its code, every other one (control characters included) and each
// byte that is not UTF-8 becomes '?'. One screen character per character, so
// the result can be cut by characters.
std::string Utf8ToCp437(std::string_view text);

// The other way, for console lines (UTF-8 here): each code page 437
// character becomes its Unicode twin.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace playqrt
