/*
 * Tests DecodeKeys and StatusText. DecodeKeys turns raw terminal bytes into key presses and keeps
 * an unfinished escape sequence in `pending` for the next read. StatusText builds the status line,
 * including voice mutes and level meters, and cuts it to a given width.
 */
#include "tools/qrtplay/keyboard.h"

#include <gtest/gtest.h>

#include "tools/qrtplay/console.h"

namespace qrtplay {
namespace {

// Drops the voice numbers, so cases can compare just the sequence of Key values.
std::vector<Key> Keys(std::string& pending, const std::string& bytes) {
  std::vector<Key> keys;
  for (const KeyPress& press : DecodeKeys(pending, bytes.data(), bytes.size())) keys.push_back(press.key);
  return keys;
}

TEST(QrtplayKeys, DecodesKeysAndArrowSequences) {
  const struct {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {" npq?l0", {Key::PauseResume, Key::Next, Key::Previous, Key::Quit, Key::Help, Key::Loop, Key::UnmuteAll}},
      {"\033[C\033[D\033OC\033OD", {Key::SeekForward, Key::SeekBack, Key::SeekForward, Key::SeekBack}},
      {"\033[1;2C\033[1;5D", {Key::Next, Key::Previous}},  // Shift+Right, Ctrl+Left
      {"x9\033[A\033xq", {Key::Quit}},                     // unknown keys, Up, a lone Escape
  };
  // A fresh `pending` for each case. Every case ends on a whole sequence, so nothing should be
  // held back afterwards.
  for (const auto& c : cases) {
    std::string pending;
    EXPECT_EQ(Keys(pending, c.bytes), c.keys) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(pending, "");
  }
  std::string pending;
  // The digits 1 to 8 give Key::Voice carrying their number; '9' gives nothing, as the last case
  // above shows.
  const std::vector<KeyPress> voices = DecodeKeys(pending, "18", 2);
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].key, Key::Voice);
  EXPECT_EQ(voices[0].voice, 1u);
  EXPECT_EQ(voices[1].voice, 8u);
}

TEST(QrtplayKeys, ASequenceSplitAcrossReadsIsKeptForTheNext) {
  std::string pending;
  EXPECT_EQ(Keys(pending, "n\033"), std::vector<Key>{Key::Next});
  EXPECT_EQ(pending, "\033");
  // A middle piece that still does not finish the sequence yields no key and is added to what is
  // held.
  EXPECT_EQ(Keys(pending, "[1;"), std::vector<Key>{});
  EXPECT_EQ(Keys(pending, "2Cq"), (std::vector<Key>{Key::Next, Key::Quit}));
  EXPECT_EQ(pending, "");
}

TEST(QrtplayStatusLine, ShowsPositionLoopMutesAndLevelsAndCutsLongNames) {
  DeckStatus status;
  status.loaded = true;
  status.paused = true;
  status.looping = true;
  status.voices = 4;
  status.muteMask = 0b0101;
  status.frame = 3050;  // 61 s at 50 frames a second
  status.frameCount = 6000;
  status.frameRate = 50;
  // The mask 0b0101 with 4 voices shows as "-2-4": bits 0 and 2 mark voices 1 and 3, which appear
  // as '-'. A peak of 32767 fills all 8 meter cells.
  status.peakLeft = 32767;
  status.peakRight = 0;
  const std::string text = StatusText("song.qrt", status, false, 120);
  EXPECT_EQ(text, "song.qrt  1:01.0 / 2:00.0  paused  loop  voices -2-4  L[########] R[........]");
  status.looping = false;
  status.paused = false;
  status.peakLeft = 16384;  // 6 dB below full scale
  status.peakRight = 1;     // below the meter
  EXPECT_EQ(StatusText("song.qrt", status, false, 120),
            "song.qrt  1:01.0 / 2:00.0  voices -2-4  L[#######.] R[........]");
  // A 202-byte name must be cut so the whole line fits in 100 bytes, with '~' marking where the
  // cut falls, just before the time.
  const std::string cut = StatusText(std::string(200, 'x') + "\xC3\xA9", status, false, 100);
  EXPECT_LE(cut.size(), 100u);
  EXPECT_NE(cut.find("~  1:01.0"), std::string::npos) << cut;
  // A short name made of multibyte UTF-8 characters is kept whole at the start of the line.
  EXPECT_EQ(StatusText("\xC3\xA9t\xC3\xA9.qrt", status, false, 120).rfind("\xC3\xA9t\xC3\xA9.qrt  1:01.0", 0), 0u);
}

}  // namespace
}  // namespace qrtplay
