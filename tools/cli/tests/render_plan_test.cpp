// The length of a render and its fade, from the library's total length of
// the song (a pass of 1000 sample frames with a loop section of 300 here).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "tools/cli/render_plan.h"

namespace qrtcli {
namespace {

TEST(RenderPlan, RepeatsLengthsAndFades) {
  const unsigned rate = 1000;  // one sample frame per millisecond keeps the cases readable
  const struct {
    uint64_t total;
    std::optional<double> length;
    double fade;
    uint64_t frames, fadeFrames;
  } cases[] = {
      {1000, std::nullopt, 0, 1000, 0},
      {1300, std::nullopt, 0, 1300, 0},
      {1900, std::nullopt, 0.25, 1900, 250},
      {1000, 0.5, 0, 500, 0},        // the length cuts the song
      {1000, 5.0, 0, 1000, 0},       // and never lengthens it
      {1600, 1.45, 0.1, 1450, 100},  // the fade ends the length, not the song
      {UINT64_MAX, 7.0, 2.0, 7000, 2000},
      {1000, std::nullopt, 3.0, 1000, 1000},  // a fade longer than the render fades all of it
      {1000, 0.0004, 0, 0, 0},                // rounds to no sample at all
      {1000, 0.0005, 0.0005, 1, 1},           // rounds half up
  };
  for (const auto& c : cases) {
    const RenderPlan plan = MakeRenderPlan(c.total, c.length, c.fade, rate);
    EXPECT_EQ(plan.frames, c.frames) << c.total << " " << c.length.value_or(-1) << " " << c.fade;
    EXPECT_EQ(plan.fadeFrames, c.fadeFrames) << c.total << " " << c.length.value_or(-1) << " " << c.fade;
  }
}

// --start: the render begins that far into the timeline, repeats still
// follow, and the length and the fade count from the start.
TEST(RenderPlan, AStartShortensTheRestAndTheLengthCountsFromIt) {
  const struct {
    uint64_t total;
    std::optional<double> length;
    double fade;
    uint64_t start, frames, fadeFrames;
  } cases[] = {
      {1000, std::nullopt, 0, 400, 600, 0},
      {1600, std::nullopt, 0.1, 400, 1200, 100},
      {1000, 0.5, 0, 400, 500, 0},
      {1000, 0.9, 0, 400, 600, 0},  // never past the song's end
      {UINT64_MAX, 3.0, 1.0, 999, 3000, 1000},
  };
  for (const auto& c : cases) {
    const RenderPlan plan = MakeRenderPlan(c.total, c.length, c.fade, 1000, c.start);
    EXPECT_EQ(plan.frames, c.frames) << c.total << " " << c.start;
    EXPECT_EQ(plan.fadeFrames, c.fadeFrames) << c.total << " " << c.start;
  }
  // The frame that holds a time, also where the decimal is not exact in binary.
  EXPECT_EQ(FrameAtTime(0, 50), 0u);
  EXPECT_EQ(FrameAtTime(0.0199, 50), 0u);
  EXPECT_EQ(FrameAtTime(0.02, 50), 1u);
  EXPECT_EQ(FrameAtTime(1.3, 50), 65u);
  EXPECT_EQ(FrameAtTime(68.58, 50), 3429u);
  EXPECT_EQ(FrameAtTime(1.0 / 3, 60), 20u);
}

TEST(RenderPlan, AnEndlessSongLastsItsLength) {
  EXPECT_EQ(MakeRenderPlan(UINT64_MAX, std::nullopt, 0, 48000).frames, UINT64_MAX);
  EXPECT_EQ(MakeRenderPlan(UINT64_MAX, 10.0, 0, 48000).frames, 480000u);
  EXPECT_EQ(MakeRenderPlan(UINT64_MAX, 10.0, 0, 48000, uint64_t{1} << 62).frames, 480000u);
}

TEST(RenderPlan, FadeScalesTheLastFramesDownToSilence) {
  RenderPlan plan{10, 4};
  std::vector<int16_t> lr;
  for (int i = 0; i < 10; ++i) {
    lr.push_back(1001);
    lr.push_back(-1001);
  }
  ApplyFade(lr.data(), 10, 0, plan);
  // Frames 6..9 get 4/4, 3/4, 2/4, 1/4, rounded half away from zero.
  const int16_t expected[] = {1001, 1001, 1001, 1001, 1001, 1001, 1001, 751, 501, 250};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lr[2 * i], expected[i]) << i;
    EXPECT_EQ(lr[2 * i + 1], -expected[i]) << i;
  }
  std::vector<int16_t> extremes = {32767, -32768, -32768, 32767};
  ApplyFade(extremes.data(), 2, 8, RenderPlan{10, 10});  // factors 2/10 and 1/10
  EXPECT_EQ(extremes, (std::vector<int16_t>{6553, -6554, -3277, 3277}));
}

TEST(RenderPlan, FadeGivesTheSameSamplesWhateverTheBlocks) {
  const RenderPlan plan{1000, 777};
  std::vector<int16_t> whole(2000);
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
  std::vector<int16_t> blocks = whole;
  ApplyFade(whole.data(), 1000, 0, plan);
  for (size_t first = 0; first < 1000; first += 97) {
    const size_t n = std::min<size_t>(97, 1000 - first);
    ApplyFade(blocks.data() + 2 * first, n, first, plan);
  }
  EXPECT_EQ(blocks, whole);
}

}  // namespace
}  // namespace qrtcli
