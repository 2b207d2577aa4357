/*
 * Checks the synthesizer's lookup tables against fixed values: the phase-increment table at
 * several sample rates and the entry a pitch and octave select, the first noise entries and one
 * entry recomputed from the same seeded generator, and sample points of the sine and warp tables.
 */
#include "synth/synth_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "synth/synth.h"

namespace playqrt {
namespace {

TEST(SynthTables, IncrementTableTruncatesAndPhaseIncrementPicksTheEntry) {
  IncrementTable t;
  BuildIncrementTable(t, 48000);
  EXPECT_EQ(t[0], 0u);
  // Entries truncate: 1 · 2^24 / 48000 is 349.5, stored as 349.
  EXPECT_EQ(t[1], 349u);
  EXPECT_EQ(t[2], 699u);
  EXPECT_EQ(t[4095], 4095ull * 16777216 / 48000);
  // Lowest and highest pitch; octave 4 spans 256..511 Hz.
  EXPECT_EQ(PhaseIncrement(t, 0, 0), t[16]);
  EXPECT_EQ(PhaseIncrement(t, 255, 7), t[4088]);
  EXPECT_EQ(PhaseIncrement(t, 0, 4), t[256]);
  EXPECT_EQ(PhaseIncrement(t, 255, 4), t[511]);
  // The expected entries follow (256 + pitch) shifted left by the octave, then right by 4: (256 +
  // 1) · 128 / 16 = 2056.
  EXPECT_EQ(PhaseIncrement(t, 1, 7), t[2056]);
  // Other rates: the same pitch, a larger step at a lower rate.
  BuildIncrementTable(t, 44100);
  EXPECT_EQ(t[440], (440ull << 24) / 44100);
  BuildIncrementTable(t, 8000);
  EXPECT_EQ(t[4095], (4095ull << 24) / 8000);
}

TEST(SynthTables, NoiseTableIsTheTopByteOfTheSeededGenerator) {
  const SynthTables& t = InitSynth();
  const uint8_t first[] = {198, 9, 167, 225, 181, 100, 111, 242};
  EXPECT_TRUE(std::equal(std::begin(first), std::end(first), t.NoiseTable.begin()));
  std::mt19937 reference(0x12345678);
  // After 4095 discarded outputs the next call yields the 4096th, which matches index 4095.
  reference.discard(4095);
  EXPECT_EQ(t.NoiseTable[4095], reference() >> 24);
}

TEST(SynthTables, SineTableCheckValues) {
  const auto& s = InitSynth().SineTable;
  // One cycle: 128 at both ends, the peak 255 at 128, the trough 1 at 383, so no entry is 0.
  const std::pair<int, int> checks[] = {{0, 128}, {1, 130}, {64, 218}, {128, 255}, {256, 127},
                                        {320, 38}, {383, 1},  {510, 126}, {511, 128}};
  for (auto [i, value] : checks) EXPECT_EQ(s[i], value) << i;
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), 1);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 255);
}

TEST(SynthTables, WarpTableCheckValues) {
  const SynthTables& t = InitSynth();
  const struct {
    uint8_t p, w;
    int position;
  } checks[] = {{0, 128, 256}, {127, 128, 508}, {128, 128, 0}, {255, 128, 254},
                {254, 255, 510}, {255, 255, 0}, {255, 0, 255}, {17, 0, 17}};
  // With w 128, p 0..127 lands on 256 + 2p and 128..255 on 2(p − 128); with w 0 these p come out
  // unchanged.
  for (auto c : checks) EXPECT_EQ(t.Warp(c.p, c.w), c.position) << int{c.p} << "," << int{c.w};
}

}  // namespace
}  // namespace playqrt
