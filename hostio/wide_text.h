#pragma once

// Windows names its files and arguments in UTF-16; the program keeps every
// name as UTF-8 bytes. The conversion round-trips whatever the file system
// holds: a name with an unpaired surrogate (NTFS allows any 16-bit units)
// becomes the surrogate's three-byte form (as WTF-8 has it) and comes back
// as the same unit, so that a listed name opens the file it names. The
// screen and the console show such a unit as they show any byte that is not
// UTF-8.

#include <string>
#include <string_view>

namespace playqrt {

// Appends code point c (below 0x110000) as UTF-8; a surrogate gets its
// three-byte form.
void AppendUtf8(std::string& out, char32_t c);

// UTF-16 units to UTF-8 bytes, unpaired surrogates as their three-byte form.
std::string Utf8FromUtf16(std::u16string_view text);

// The other way. A byte that starts no sequence of the form above becomes
// U+FFFD, which no file name holds by accident.
std::u16string Utf16FromUtf8(std::string_view text);

// How many leading bytes of `text` end at a character boundary: all of
// them, unless the text ends inside a multibyte sequence, whose start is
// then held back until the rest arrives.
size_t CompleteUtf8Length(std::string_view text);

}  // namespace playqrt
