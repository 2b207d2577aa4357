#include "tools/qrtscope/scope_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qrtscope {
namespace {

TEST(TriggeredStart, StartsOnTheLastCycleStartThatLeavesTheWindowRendered) {
  // A period of 64 samples (increment 2^18); 10 samples since the last
  // cycle start; a window of 100 samples needs two more periods back.
  const uint32_t increment = 1u << 18;
  const double start = TriggeredStart(1000, 100, 10 * increment, increment, 1000);
  EXPECT_DOUBLE_EQ(start, 1000 - 10 - 2 * 64);
  // The bits above the cycle count whole cycles and change nothing.
  EXPECT_DOUBLE_EQ(TriggeredStart(1000, 100, 0xAB000000u | 10 * increment, increment, 1000), 1000 - 10 - 2 * 64);
  // The window fits after the last cycle start: no period back.
  EXPECT_DOUBLE_EQ(TriggeredStart(1000, 5, 10 * increment, increment, 1000), 990);
}

TEST(TriggeredStart, KeepsTheFractionOfASample) {
  const uint32_t increment = 3u << 16;  // a period of 85.33 samples
  const uint32_t phase = increment / 2 + 7u * increment;  // 7.5 samples since the cycle start
  const double start = TriggeredStart(5000, 50, phase, increment, 5000);
  EXPECT_NEAR(start, 5000 - 7.5 - 16777216.0 / increment, 1e-9);
}

TEST(TriggeredStart, AHeldNoteStartsOnTheSamePhaseEveryPicture) {
  // A note of an awkward pitch held from phase p0 at sample 0: its phase at
  // sample x is p0 + x * increment. Pictures of 800 samples each; every
  // window must begin where a cycle begins, a whole number of cycles from
  // sample -p0 / increment.
  const uint32_t increment = 1717987;
  const uint32_t p0 = 12345;
  for (uint64_t end = 4000; end <= 12000; end += 800) {
    const auto phase = static_cast<uint32_t>(p0 + end * increment);  // wraps at 2^32 as the engine's
    const double start = TriggeredStart(end, 1200, phase, increment, 5000);
    const double cycles = (p0 + start * increment) / kPhaseCycle;
    EXPECT_NEAR(cycles, std::round(cycles), 1e-6) << "at " << end;
    EXPECT_LE(start + 1200, static_cast<double>(end));
    EXPECT_GT(start + 1200 + 16777216.0 / increment, static_cast<double>(end)) << "not the latest cycle start";
  }
}

TEST(TriggeredStart, FallsBackToTheNewestWindowWithoutAPitchOrHistory) {
  EXPECT_DOUBLE_EQ(TriggeredStart(1000, 100, 5, 0, 1000), 900);
  // A 16 Hz cycle reaches further back than the 500 samples kept.
  EXPECT_DOUBLE_EQ(TriggeredStart(10000, 100, 5, 5592, 500), 9900);
  // The very start of the song: nothing before sample 0.
  EXPECT_DOUBLE_EQ(TriggeredStart(150, 100, 100u << 18, 1u << 18, 1000), 50);
}

TEST(TraceHistory, KeepsTheNewestSamplesAsTheMeanOfBothChannels) {
  TraceHistory history(4);
  const std::vector<int16_t> lr = {2, 4, 10, 20, -6, -2};
  history.Append(lr.data(), 3);
  EXPECT_EQ(history.End(), 3u);
  EXPECT_EQ(history.At(0), 3.0f);
  EXPECT_EQ(history.At(1), 15.0f);
  EXPECT_EQ(history.At(2), -4.0f);
  EXPECT_EQ(history.At(-1), 0.0f);
  EXPECT_EQ(history.At(3), 0.0f);
  history.AppendSilence(1);
  history.Append(lr.data(), 3);  // samples 0 to 2 drop out of the 4 kept
  EXPECT_EQ(history.End(), 7u);
  EXPECT_EQ(history.At(2), 0.0f);
  EXPECT_EQ(history.At(3), 0.0f);
  EXPECT_EQ(history.At(4), 3.0f);
  EXPECT_EQ(history.At(6), -4.0f);
  // More at once than the history holds: the newest stay.
  const std::vector<int16_t> many = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  history.Append(many.data(), 6);
  EXPECT_EQ(history.At(9), 3.0f);
  EXPECT_EQ(history.At(12), 6.0f);
  EXPECT_EQ(history.At(8), 0.0f);
}

}  // namespace
}  // namespace qrtscope
