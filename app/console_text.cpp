/*
 * Turns code page 437 text into UTF-8: each byte becomes its code point, which is then encoded in
 * one to three bytes.
 */
#include "app/console_text.h"

#include <cstdint>

#include "textscreen/cp437_text.h"

namespace playqrt {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // AppendUtf8 writes at most three bytes per input byte.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    AppendUtf8(out, Cp437CodePoint(static_cast<uint8_t>(ch)));
  }
  return out;
}

}  // namespace playqrt
