/*
 * Converts text between UTF-8 and code page 437, one character at a time, using the glyph table of
 * code page 437.
 */
#include "hostio/cp437_text.h"

#include "hostio/shown_name.h"
#include "song/code_page_437.h"

namespace playqrt {
namespace {

// This searches every code from 0x80 upward, so a character that has more than one code gets the
// lowest of them.
char Cp437Byte(char32_t c) {
  if (c == InvalidUtf8 || IsControlCharacter(c)) return '?';
  if (c < 0x80) return static_cast<char>(c);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (Cp437Glyph(static_cast<uint8_t>(byte)) == c) return static_cast<char>(byte);
  }
  return '?';
}

}  // namespace

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) out += Cp437Byte(NextUtf8(text, at));
  return out;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // Each byte of 0x80 or more becomes at most 3 UTF-8 bytes.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x80) {
      out += ch;
    } else {
      char utf8[3];
      out.append(utf8, Cp437GlyphUtf8(byte, utf8));
    }
  }
  return out;
}

}  // namespace playqrt
