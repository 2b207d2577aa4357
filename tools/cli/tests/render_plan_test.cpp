// The length of a render and its fade, from the song's timeline.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "tools/cli/render_plan.h"

namespace qrtcli {
namespace {

TEST(RenderPlan, TimelineFollowsTheSamplesPerFrameOfTheRate) {
  // 44100 / 50 = 882 samples per frame; 44100 / 60 = 735; 8000 / 60 = 133 (integer division).
  SongTimeline t = MakeTimeline(44100, 50, 100, 40, 100 * 882);
  EXPECT_EQ(t.onePass, 100u * 882);
  EXPECT_EQ(t.loopSection, 60u * 882);
  EXPECT_EQ(MakeTimeline(44100, 60, 100, 99, 100 * 735).loopSection, 1u * 735);
  EXPECT_EQ(MakeTimeline(8000, 60, 10, 0, 10 * 133).loopSection, 10u * 133);
  // A loop frame at or beyond the end loops to the first frame.
  EXPECT_EQ(MakeTimeline(48000, 50, 100, 100, 100 * 960).loopSection, 100u * 960);
  EXPECT_EQ(MakeTimeline(48000, 50, 100, 0xFFFFFFFF, 100 * 960).loopSection, 100u * 960);
}

TEST(RenderPlan, RepeatsLengthsAndFades) {
  const SongTimeline t{1000, 300};
  const unsigned rate = 1000;  // one sample frame per millisecond keeps the cases readable
  const struct {
    int repeat;
    std::optional<double> length;
    double fade;
    uint64_t frames, fadeFrames;
  } cases[] = {
      {0, std::nullopt, 0, 1000, 0},
      {1, std::nullopt, 0, 1300, 0},
      {3, std::nullopt, 0.25, 1900, 250},
      {0, 0.5, 0, 500, 0},        // the length cuts the song
      {0, 5.0, 0, 1000, 0},       // and never lengthens it
      {2, 1.45, 0.1, 1450, 100},  // the fade ends the length, not the song
      {-1, 7.0, 2.0, 7000, 2000},
      {0, std::nullopt, 3.0, 1000, 1000},  // a fade longer than the render fades all of it
      {0, 0.0004, 0, 0, 0},                // rounds to no sample at all
      {0, 0.0005, 0.0005, 1, 1},           // rounds half up
  };
  for (const auto& c : cases) {
    const RenderPlan plan = MakeRenderPlan(t, c.repeat, c.length, c.fade, rate);
    EXPECT_EQ(plan.frames, c.frames) << c.repeat << " " << c.length.value_or(-1) << " " << c.fade;
    EXPECT_EQ(plan.fadeFrames, c.fadeFrames) << c.repeat << " " << c.length.value_or(-1) << " " << c.fade;
  }
}

// --start: the render begins that far into the timeline, repeats still
// follow, and the length and the fade count from the start.
TEST(RenderPlan, AStartShortensTheRestAndTheLengthCountsFromIt) {
  const SongTimeline t{1000, 300};
  const struct {
    int repeat;
    std::optional<double> length;
    double fade;
    uint64_t start, frames, fadeFrames;
  } cases[] = {
      {0, std::nullopt, 0, 400, 600, 0},
      {2, std::nullopt, 0.1, 400, 1200, 100},
      {0, 0.5, 0, 400, 500, 0},
      {0, 0.9, 0, 400, 600, 0},  // never past the song's end
      {-1, 3.0, 1.0, 999, 3000, 1000},
  };
  for (const auto& c : cases) {
    const RenderPlan plan = MakeRenderPlan(t, c.repeat, c.length, c.fade, 1000, c.start);
    EXPECT_EQ(plan.frames, c.frames) << c.repeat << " " << c.start;
    EXPECT_EQ(plan.fadeFrames, c.fadeFrames) << c.repeat << " " << c.start;
  }
  // The frame that holds a time, also where the decimal is not exact in binary.
  EXPECT_EQ(FrameAtTime(0, 50), 0u);
  EXPECT_EQ(FrameAtTime(0.0199, 50), 0u);
  EXPECT_EQ(FrameAtTime(0.02, 50), 1u);
  EXPECT_EQ(FrameAtTime(1.3, 50), 65u);
  EXPECT_EQ(FrameAtTime(68.58, 50), 3429u);
  EXPECT_EQ(FrameAtTime(1.0 / 3, 60), 20u);
}

TEST(RenderPlan, HugeRepeatCountsSaturateInsteadOfWrapping) {
  const SongTimeline t{uint64_t{1} << 47, uint64_t{1} << 47};
  EXPECT_EQ(MakeRenderPlan(t, INT_MAX, std::nullopt, 0, 48000).frames, UINT64_MAX);
  EXPECT_EQ(MakeRenderPlan(t, INT_MAX, 10.0, 0, 48000).frames, 480000u);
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
