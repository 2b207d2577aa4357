/*
 * Converts between UTF-16 and UTF-8 so that any 16-bit units survive a round trip: an unpaired
 * surrogate keeps its three-byte form both ways, and bytes that form no accepted sequence become
 * U+FFFD. CompleteUtf8Length finds where text cut mid-character must stop.
 */
#include "hostio/wide_text.h"

#include <cstdint>

namespace playqrt {

// The code point's range picks the length; the lead byte takes the top bits and each continuation
// byte six more, so 0xFC gives 0xC3 0xBC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high unit directly followed by a low one joins: 0xD83C then 0xDFB5 gives 0x1F3B5.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  for (size_t at = 0; at < text.size();) {
    const uint8_t lead = byte(at);
    size_t length = 0;
    char32_t c = 0, least = 0;
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++at;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    // Fails for a byte that starts no sequence, and for a sequence cut short by the text's end.
    bool valid = length != 0 && text.size() - at >= length;
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (byte(at + k) & 0xC0) == 0x80;
      c = (c << 6) | (byte(at + k) & 0x3F);
    }
    // Surrogates are taken (the unpaired ones' form); overlong forms and
    // values beyond Unicode are not.
    if (!valid || c < least || c > 0x10FFFF) {
      // Advancing one byte makes each byte of a bad sequence its own U+FFFD.
      out += u'\uFFFD';
      ++at;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    at += length;
  }
  return out;
}

size_t CompleteUtf8Length(std::string_view text) {
  // A sequence is at most four bytes: look back at most three for its lead.
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<uint8_t>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
    // The lead's sequence is cut when it needs more bytes than remain: 0xE2 two bytes from the end
    // keeps all but those two.
    return length > back ? text.size() - back : text.size();
  }
  // Three trailing continuation bytes without a lead pass whole.
  return text.size();
}

}  // namespace playqrt
