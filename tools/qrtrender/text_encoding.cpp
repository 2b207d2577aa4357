/*
 * Escapes arbitrary bytes into a JSON string literal and formats frame counts as durations.
 * JsonString walks the text with DecodeUtf8, which accepts only shortest-form Unicode scalar
 * values. A byte that does not start one becomes a single U+FFFD, and decoding resumes at the very
 * next byte.
 */
#include "tools/qrtrender/text_encoding.h"

#include <cstdio>

#include "hostio/wide_text.h"

namespace qrtrender {

namespace {

// Decodes one UTF-8 character at text[at]; returns its length, or 0 when
// the bytes there are not a valid, shortest-form character.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t* out) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  size_t length;
  char32_t c;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // 0xC0 and 0xC1 never reach this branch, because they could only begin overlong forms of
    // ASCII.
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is refused before any byte past the end is read.
  if (at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(k) & 0x3F);
  }
  // This is indexed by length. E0 80 AF decodes to 0x2F, which is below 0x800, so that overlong
  // form is refused.
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *out = c;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    char32_t c;
    const size_t length = DecodeUtf8(text, at, &c);
    if (length == 0) {
      playqrt::AppendUtf8(out, 0xFFFD);
      ++at;
      continue;
    }
    at += length;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          char hex[12];
          std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
          out += hex;
        } else {
          playqrt::AppendUtf8(out, c);
        }
    }
  }
  return out + "\"";
}

std::string FormatDuration(uint64_t frames, unsigned sampleRate) {
  // Adding half the rate rounds to the nearest millisecond. For 48000*61+24 frames,
  // (2928024000+24000)/48000 gives 61001 ms, printed as 1:01.001.
  const uint64_t ms = (frames * 1000 + sampleRate / 2) / sampleRate;
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02u.%03u", static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000));
  return text;
}

}  // namespace qrtrender
