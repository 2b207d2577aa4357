/*
 * Escapes or replaces control characters and malformed UTF-8 in names before they are shown.
 * NextUtf8 decodes one sequence at a time; ConsoleName and TitleName both walk the name with it,
 * slicing out the bytes each step consumed.
 */
#include "hostio/shown_name.h"

#include <cstdint>

namespace playqrt {
namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
  constexpr char Hex[] = "0123456789abcdef";
  for (char ch : bytes) {
    // Unsigned, so b >> 4 gives the high nibble: ESC 0x1B becomes \x1b.
    const auto b = static_cast<uint8_t>(ch);
    out += "\\x";
    out += Hex[b >> 4];
    out += Hex[b & 0x0F];
  }
}

}  // namespace

char32_t NextUtf8(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  char32_t c = 0, least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return InvalidUtf8;
  }
  // Too few bytes left: for example, lead 0xE2 with only one byte after it fails here.
  if (text.size() - at < length) {
    ++at;
    return InvalidUtf8;
  }
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) {
      ++at;
      return InvalidUtf8;
    }
    c = (c << 6) | (byte(at + k) & 0x3F);
  }
  // Rejects overlong forms: C0 80 decodes to 0, which is below least 0x80.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    // Only the lead byte is skipped, so a valid sequence right after it still decodes.
    ++at;
    return InvalidUtf8;
  }
  at += length;
  return c;
}

bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string ConsoleName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    const size_t from = at;
    const char32_t c = NextUtf8(name, at);
    // The bytes NextUtf8 consumed: one for a stray byte, so each stray byte is escaped on its own.
    const std::string_view bytes = name.substr(from, at - from);
    if (c == InvalidUtf8 || IsControlCharacter(c)) {
      AppendEscaped(out, bytes);
    } else {
      out += bytes;
    }
  }
  return out;
}

std::string TitleName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    const size_t from = at;
    const char32_t c = NextUtf8(name, at);
    if (c == InvalidUtf8 || IsControlCharacter(c)) {
      out += '?';
    } else {
      out += name.substr(from, at - from);
    }
  }
  return out;
}

}  // namespace playqrt
