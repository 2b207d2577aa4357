#include "hostio/cp437_text.h"

#include <gtest/gtest.h>

#include <string>

namespace playqrt {
namespace {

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

TEST(Cp437Text, BlocksShadesAndPlainTextToUtf8) {
  EXPECT_EQ(Cp437ToUtf8("A \xDB\xB2\xB1\xB0"), "A \u2588\u2593\u2592\u2591");
  EXPECT_EQ(Cp437ToUtf8("\xC4\xB3\xDA\xFF\x80"), "\u2500\u2502\u250C\u00A0\u00C7");
}

// Every character of the upper half comes back as its own code.
TEST(Cp437Text, UpperHalfRoundTrip) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string screen(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(screen)), screen) << byte;
  }
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(Utf8ToCp437(std::string(1, static_cast<char>(byte))), std::string(1, static_cast<char>(byte)));
  }
}

}  // namespace
}  // namespace playqrt
