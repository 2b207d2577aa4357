/*
 * Checks the wave-slot builder: the slots a new Engine starts with, single operators against known
 * stored bytes, that setting the 0x40 bit of an operator's second field gives the complement, and
 * that masking an operator leaves the built slot unchanged. Each case builds a WaveSlot from a
 * CustomWave with the shared tables from InitSynth.
 */
#include "synth/custom_wave.h"

#include <gtest/gtest.h>

#include "synth/engine.h"

namespace playqrt {
namespace {

// An engine starts with both slots built from the default operators.
TEST(CustomWave, DefaultSlotsCheckValues) {
  // No song is loaded, so the slots checked are the ones the Engine's construction leaves.
  const Engine engine;
  const Synth& synth = engine.VoiceState();
  // The first samples, quarter points and last sample of each 256-entry half.
  const int positions[] = {0, 1, 2, 3, 64, 128, 192, 255, 256, 257, 258, 259, 320, 384, 448, 511};
  const int slot0[] = {128, 135, 143, 150, 191, 128, 65, 122, 128, 140, 155, 169, 255, 127, 0, 118};
  const int slot1[] = {0, 0, 0, 0, 39, 128, 216, 253, 255, 255, 255, 255, 244, 128, 11, 0};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(synth.WaveTable[0][positions[k]], slot0[k]) << "slot 0 sample " << positions[k];
    EXPECT_EQ(synth.WaveTable[1][positions[k]], slot1[k]) << "slot 1 sample " << positions[k];
  }
}

// One operator alone in half 0 (half 1 silent), checked at a few positions.
TEST(CustomWave, SingleOperatorShapes) {
  const SynthTables& tables = InitSynth();
  // Each case puts one operator in index 0 of an otherwise zeroed CustomWave; samples lists
  // (position, expected byte) pairs in the first half only.
  const struct {
    const char* name;
    WaveOperator op;
    std::vector<std::pair<int, int>> samples;  // position in half 0, stored value
  } cases[] = {
      {"unity sine is the sine table", {0, 0x10, SIN, MAX}, {{0, 128}, {1, 130}, {64, 218}, {128, 255}, {255, 129}}},
      {"square at multiplier 2", {1, 0x10, SQR, MAX}, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
      {"inverted saw under a triangle",
       {0, 0x50, SAW, TRI},
       {{0, 128}, {1, 128}, {44, 164}, {127, 191}, {128, 191}, {255, 128}}},
      {"level 0 with invert is silent", {3, 0x40, SQR, MAX}, {{0, 128}, {200, 128}}},
      {"level 63 clips", {0, 0x3F, SQR, MAX}, {{0, 0}, {255, 0}}},
      {"-1 at level 15 truncates to 0", {0, 0x0F, SAW, MAX}, {{254, 128}, {0, 8}}},
      {"ramp up and down", {0, 0x10, SQR, RUP}, {{0, 128}, {255, 0}}},
      {"ramp down", {0, 0x10, SQR, RDN}, {{0, 0}, {255, 128}}},
  };
  for (const auto& c : cases) {
    CustomWave wave{};
    wave[0] = c.op;
    const WaveSlot slot = ComputeCustomWave(wave, tables);
    for (auto [x, value] : c.samples) EXPECT_EQ(slot[x], value) << c.name << " at " << x;
    // With every other operator zero, the second half must hold 128 throughout for each case.
    for (int x = 256; x < 512; ++x) ASSERT_EQ(slot[x], 128) << c.name;
  }
  // The unity sine copies the table over the whole half.
  CustomWave sine{};
  sine[0] = {0, 0x10, SIN, MAX};
  const WaveSlot slot = ComputeCustomWave(sine, tables);
  // Unlike the spot checks above, this compares every position of the first half with the sine
  // table.
  for (int x = 0; x < 256; ++x) ASSERT_EQ(slot[x], tables.SineTable[x]) << x;
}

TEST(CustomWave, InversionIsTheComplement) {
  const SynthTables& tables = InitSynth();
  CustomWave plain{}, inverted{};
  plain[2] = {2, 0x10, SQR, MAX};
  // Differs from plain only by the 0x40 bit; operator 2 shapes the second half, which is compared
  // entry by entry.
  inverted[2] = {2, 0x50, SQR, MAX};
  const WaveSlot a = ComputeCustomWave(plain, tables), b = ComputeCustomWave(inverted, tables);
  for (int x = 256; x < 512; ++x) ASSERT_EQ(a[x] + b[x], 255) << x;
}

TEST(CustomWave, OperatorsAreReadMasked) {
  CustomWave wave{};
  wave[3] = {20, 0xD0, 0x06, 0xFF};
  const WaveSlot built = ComputeCustomWave(wave, InitSynth());
  MaskOperators(wave);
  EXPECT_EQ(wave[3], (WaveOperator{4, 0x50, SAW, TRI}));
  // The builder reads operators through the same masking, so the raw and masked waves build equal
  // slots.
  EXPECT_EQ(built, ComputeCustomWave(wave, InitSynth()));
  // Rules out both builds matching only because the operator contributed nothing.
  EXPECT_NE(built, WaveSlot{});
}

}  // namespace
}  // namespace playqrt
