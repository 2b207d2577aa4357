// The info text as a tag: code page 437 to UTF-8, with the screen's symbols
// for the control range.
#include "gst/info_text.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace playqrt::gst {
namespace {

// Wraps InfoTextToUtf8, copying its GLib-allocated result into a std::string before g_free; a null
// result becomes "(none)" so it can be compared like any text.
std::string Convert(const std::vector<unsigned char>& bytes) {
  gchar* text = InfoTextToUtf8(bytes.data(), bytes.size());
  if (text == nullptr) return "(none)";
  std::string result = text;
  g_free(text);
  return result;
}

TEST(InfoText, CodePageBytesBecomeTheirCharacters) {
  const struct {
    std::vector<unsigned char> bytes;
    std::string utf8;
  } cases[] = {
      {{'C', 'a', 'n', 'o', 'n', ' ', '(', '1', ')'}, "Canon (1)"},
      {{0x82, 0x94, 0x81, 0xE1}, "\xC3\xA9\xC3\xB6\xC3\xBC\xC3\x9F"},  // é ö ü ß
      {{0xB0, 0xB1, 0xB2, 0xDB, 0xC4, 0xCD}, "░▒▓█─═"},
      {{0x01, 0x03, 0x0D, 0x0A, 0x1B}, "☺♥♪◙←"},  // never control characters
      {{'a', 0x00, 'b', 0x7F}, "a b⌂"},
      {{0xFF, 'x'}, "\xC2\xA0x"},  // no-break space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.bytes), c.utf8);
  }
  // An empty byte vector yields no text at all, not an empty string.
  EXPECT_EQ(Convert({}), "(none)");
}

TEST(InfoText, EveryByteGivesOnePrintableCharacter) {
  std::vector<unsigned char> all(256);
  // Byte values 0 through 255, each once and in order.
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  const std::string text = Convert(all);
  ASSERT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
  // The count of 256 shows each byte became exactly one code point.
  EXPECT_EQ(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())), 256);
  // The walk stops only at the terminating NUL; since 0x00 converts to a space (the 'a', 0x00, 'b'
  // case), all 256 characters are checked.
  for (const gchar* p = text.data(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    EXPECT_FALSE(g_unichar_iscntrl(c)) << "U+" << std::hex << c;
  }
}

}  // namespace
}  // namespace playqrt::gst
