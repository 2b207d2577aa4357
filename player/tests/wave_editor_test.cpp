/*
 * Checks the wave editor's byte edits and its two text lines: bytes are changed or drawn, masked
 * to what the builder keeps, then formatted per operator, so each expected string can be traced
 * from the raw bytes.
 */
#include "player/wave_editor.h"

#include <gtest/gtest.h>

#include <array>

namespace playqrt {
namespace {

using Wave = std::array<uint8_t, 16>;

// What the wave builder leaves in the bytes after every key.
void Mask(Wave& w) {
  // One mask per byte of an operator, in the order oct, amp, wav, env; for example 223 keeps oct
  // 15, and 131 keeps amp 3.
  static constexpr uint8_t masks[4] = {0x0F, 0x7F, 0x03, 0x03};
  for (size_t i = 0; i < w.size(); ++i) w[i] &= masks[i % 4];
}

TEST(WaveEditor, FirstRandomHalfAfterTheNoiseTable) {
  std::mt19937 generator(0x12345678);
  generator.discard(4096);  // the outputs that built the noise table
  Wave w{};
  RandomizeHalf(w, 0, generator);
  EXPECT_EQ(w, (Wave{223, 131, 168, 218, 81, 60, 8, 85}));
  Mask(w);
  // oct 15 gives (15 + 1) * 5 = 80 tenths, shown as 8.0; 218 & 3 = 2 picks RDN.
  EXPECT_EQ(OperatorLine(w, 0, 0), "8.0 +03 SIN RDN ");
  EXPECT_EQ(OperatorLine(w, 0, 1), "1.0 +60 SIN RUP ");
  EXPECT_EQ(OperatorHexLine(w, 0, 0), "00F 003 000 002 ");
  EXPECT_EQ(OperatorHexLine(w, 0, 1), "001 03C 000 001 ");
}

TEST(WaveEditor, ChangeKeysWrapAsShown) {
  Wave w = {0, 0x08, 0, 0, 15, 0x3F, 3, 3, 1, 0x1F, 0, 0, 5, 0x0E, 0, 0};
  const Wave before = w;
  ChangeOperatorByte(w, 0, 0, /*shift=*/true, /*ctrl=*/false);  // oct 0 - 1
  ChangeOperatorByte(w, 0, 4, false, false);                    // oct 15 + 1
  ChangeOperatorByte(w, 0, 1, false, /*ctrl=*/true);            // amp sign flips
  ChangeOperatorByte(w, 0, 5, false, false);                    // +63 + 1
  ChangeOperatorByte(w, 0, 6, false, false);                    // SQR + 1
  // Byte 8 goes from 1 to 65, and the 0x0F mask leaves 1.
  ChangeOperatorByte(w, 1, 0, false, true);                     // oct + 64: no change seen
  // 0x1F - 64 wraps to 0xDF; masked, that is 0x5F, with sign bit 0x40 set and level 31.
  ChangeOperatorByte(w, 1, 1, true, true);                      // amp - 64: sign flips
  Mask(w);
  EXPECT_EQ(OperatorLine(w, 0, 0), "8.0 -08 SIN MAX ");
  EXPECT_EQ(OperatorLine(w, 0, 1), "0.5 -00 SIN TRI ");
  EXPECT_EQ(OperatorLine(w, 1, 0), "1.0 -31 SIN MAX ");
  EXPECT_EQ(w[12], before[12]);
}

TEST(WaveEditor, ClearAndSwapHalves) {
  Wave w;
  for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint8_t>(i + 1);
  const Wave original = w;
  SwapHalves(w);
  EXPECT_EQ(w[0], 9);
  EXPECT_EQ(w[15], 8);
  SwapHalves(w);
  EXPECT_EQ(w, original);

  ClearHalf(w, 1);
  // A zero oct still shows 0.5, since (0 + 1) * 5 = 5 tenths.
  EXPECT_EQ(OperatorLine(w, 1, 0), "0.5 +00 SIN MAX ");
  EXPECT_EQ(OperatorLine(w, 1, 1), "0.5 +00 SIN MAX ");
  EXPECT_EQ(w[7], 8) << "the other half stays";
}

}  // namespace
}  // namespace playqrt
