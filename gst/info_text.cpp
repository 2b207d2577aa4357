#include "gst/info_text.h"

#include <array>

namespace playqrt::gst {
namespace {

// The code page's pictures for the control range, which iconv maps to the
// control characters themselves.
constexpr std::array<gunichar, 32> ControlGlyphs = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                                    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                                    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                                    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr gunichar HouseGlyph = 0x2302;  // 0x7F

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

gchar* InfoTextToUtf8(const unsigned char* text, size_t length) {
  if (text == nullptr || length == 0) return nullptr;
  GString* out = g_string_sized_new(length * 2);
  size_t i = 0;
  while (i < length) {
    if (IsControl(text[i])) {
      g_string_append_unichar(out, text[i] == 0x7F ? HouseGlyph : ControlGlyphs[text[i]]);
      ++i;
      continue;
    }
    // The printable run up to the next control byte goes through iconv.
    size_t end = i;
    while (end < length && !IsControl(text[end])) ++end;
    gsize written = 0;
    gchar* run = g_convert(reinterpret_cast<const gchar*>(text + i), static_cast<gssize>(end - i), "UTF-8", "CP437",
                           nullptr, &written, nullptr);
    if (run == nullptr) {
      // Every byte has a meaning in the code page; a system without the
      // converter gets the text with its non-ASCII bytes as '?'.
      for (size_t k = i; k < end; ++k) g_string_append_c(out, text[k] < 0x80 ? static_cast<char>(text[k]) : '?');
    } else {
      g_string_append_len(out, run, static_cast<gssize>(written));
      g_free(run);
    }
    i = end;
  }
  return g_string_free(out, FALSE);
}

}  // namespace playqrt::gst
