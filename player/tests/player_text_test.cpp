/*
 * Checks the player-screen text helpers against fixed strings: hex fields, the time field up to
 * and past its ceiling, both note tables and song-name shortening.
 */
#include "player/player_text.h"

#include <gtest/gtest.h>

namespace playqrt {
namespace {

TEST(PlayerText, HexAndTimeFields) {
  EXPECT_EQ(FormatHex2(0x00), "00");
  EXPECT_EQ(FormatHex2(0xAB), "AB");
  EXPECT_EQ(FormatHex3(0x45A), "45A");
  EXPECT_EQ(FormatHex3(0xF45A), "45A");
  // 1799999999 / 300000 is 5999 s, which is 99 min 59 s, the last time with decimal minutes. Both
  // 9600 and the largest uint32 clamp to F9:59.
  const struct {
    uint32_t seconds;
    const char* shown;
  } times[] = {
      {0, "00:00"},      {59, "00:59"},     {600, "10:00"}, {1799999999u / 300000, "99:59"},
      {6000, "A0:00"},   {9599, "F9:59"},   {9600, "F9:59"}, {0xFFFFFFFFu, "F9:59"},
  };
  for (const auto& t : times) EXPECT_EQ(FormatTime(t.seconds), t.shown) << t.seconds;
}

TEST(PlayerText, NoteTables) {
  EXPECT_EQ(NoteName(0), "C-");
  EXPECT_EQ(NoteName(5), "F-");
  EXPECT_EQ(NoteName(6), "F-");
  EXPECT_EQ(NoteName(13), "A#");
  EXPECT_EQ(NoteLetter(1), 'C');
  EXPECT_EQ(NoteLetter(15), 'b');
}

TEST(PlayerText, SongLineShortensLongNames) {
  const std::string name28(28, 'n');
  EXPECT_EQ(ShortSongName(name28), name28);
  // 29 characters exceed the limit, so the leading x is dropped behind the ellipsis.
  EXPECT_EQ(ShortSongName("x" + name28), "..." + name28);
  EXPECT_EQ(SongLine("a.qrt", 50, 3, 48000), "Playing a.qrt at 50hz on Kalvio3 (48khz)");
}

}  // namespace
}  // namespace playqrt
