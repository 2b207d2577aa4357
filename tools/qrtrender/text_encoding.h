#pragma once

// Text as qrtrender prints it: song info texts are code page 437 bytes, file
// names are whatever bytes the file system holds, and both must reach a
// terminal or a JSON reader without doing harm.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrtrender {

// Each byte as the glyph code page 437 draws for it, in UTF-8. Bytes below
// 0x20 become their graphic symbols (0x01 the smiling face, 0x0A the
// inverse circle) as on the player's screen, so an info text can never move
// the terminal's cursor; 0x00 is a space.
std::string Cp437ToUtf8(const unsigned char* bytes, size_t length);

// A file name for a console line, as the player prints it
// (playqrt::ConsoleName): control characters (C0, DEL and C1) and bytes that
// are not UTF-8 written as \xHH, so that a name cannot retitle or clear the
// terminal.
std::string EscapeControls(std::string_view name);

// A JSON string literal, quotes included. Invalid UTF-8 (a file name in
// another encoding) becomes U+FFFD, so the output stays valid UTF-8.
std::string JsonString(std::string_view text);

// A sample count at a rate as m:ss.mmm, rounded to the nearest millisecond;
// minutes are not wrapped into hours.
std::string FormatDuration(uint64_t frames, unsigned sampleRate);

}  // namespace qrtrender
