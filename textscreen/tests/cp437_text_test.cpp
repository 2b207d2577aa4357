#include "textscreen/cp437_text.h"

#include <gtest/gtest.h>

#include <string>

namespace playqrt {
namespace {

// The UTF-8 form of one code page 437 byte.
std::string Utf8Of(uint8_t byte) {
  const char32_t c = Cp437CodePoint(byte);
  std::string out;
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
  return out;
}

TEST(Cp437Text, NamesBecomeScreenCharacters) {
  const struct {
    std::string utf8, screen;
  } cases[] = {
      {"song.qrt", "song.qrt"},
      {"M\xC3\xBCller.qrt", "M\x81ller.qrt"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\x8E\x99\x9A\x84\x94\x81\xE1"},
      {"Fa\xC3\xA7" "ade \xC2\xBD \xCF\x80", "Fa\x87" "ade \xAB \xE3"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},          // one '?' per character, not per byte
      {"e\xCC\x81", "e?"},                          // a combining accent has no code
      {"\xC5\x93uvre", "?uvre"},                    // nor has the oe ligature
      {"esc\x1b[2J", "esc?[2J"},                    // control characters show as '?'
      {"latin1 \xFC", "latin1 ?"},                  // a byte that is not UTF-8
      {"\xF0\x9F\x8E\xB5 tune", "? tune"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.screen) << c.utf8;
}

// Every character of the upper half comes back as its own code.
TEST(Cp437Text, UpperHalfRoundTrip) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(Utf8ToCp437(Utf8Of(static_cast<uint8_t>(byte))), std::string(1, static_cast<char>(byte))) << byte;
  }
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(Utf8ToCp437(std::string(1, static_cast<char>(byte))), std::string(1, static_cast<char>(byte)));
  }
}

}  // namespace
}  // namespace playqrt
