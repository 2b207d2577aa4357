// The decoder's timeline: where a sample lies in the song, how long the
// stream is for a repeat count, and how a repeat count changed during play
// reaches the library. The last part is checked against the library itself.
#include "gst/song_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace playqrt::gst {
namespace {

// The length is the frame count times whole samples per frame, the integer quotient of the two
// rates: 44100 / 60 gives 735, and 8000 / 7 gives 1142.
qrt_info Info(unsigned rate, unsigned frameRate, uint32_t frames, uint32_t loop) {
  qrt_info info{};
  info.sample_rate = rate;
  info.frame_rate = frameRate;
  info.frame_count = frames;
  info.loop_frame = loop;
  info.length = uint64_t{frames} * (rate / frameRate);
  return info;
}

TEST(SongTimeline, FramesAndTheLoopSectionComeFromTheHeader) {
  // At 48000 Hz and 50 frames per second a frame is 960 samples; looping at frame 40 of 100
  // repeats 60 frames, 57600 samples. A loop frame far past the last frame is expected to loop to
  // the start, as one at the end does.
  const struct {
    qrt_info info;
    uint64_t perFrame;
    uint32_t loopFrame;
    uint64_t loopLength;
  } cases[] = {
      {Info(48000, 50, 100, 40), 960, 40, 60 * 960},
      {Info(44100, 60, 10, 9), 735, 9, 735},
      {Info(44100, 60, 10, 10), 735, 0, 10 * 735},  // a loop frame at the end loops to the start
      {Info(8000, 7, 3, 4000000), 1142, 0, 3 * 1142},
  };
  for (const auto& c : cases) {
    const SongTimeline t = MakeTimeline(c.info);
    EXPECT_EQ(t.SamplesPerFrame, c.perFrame);
    EXPECT_EQ(t.LoopFrame, c.loopFrame);
    EXPECT_EQ(t.LoopLength, c.loopLength);
    EXPECT_EQ(t.Length, c.info.length);
  }
}

TEST(SongTimeline, StreamLengthGrowsByTheLoopSectionPerRepeat) {
  const SongTimeline t = MakeTimeline(Info(48000, 50, 100, 40));
  // 100 frames of 960 samples give 96000; each repeat adds the 57600 of the loop section.
  EXPECT_EQ(StreamLength(t, 0), 96000u);
  EXPECT_EQ(StreamLength(t, 2), 96000u + 2 * 57600u);
  EXPECT_EQ(StreamLength(t, -1), EndlessStream);
  EXPECT_EQ(StreamLength(t, INT64_MAX), EndlessStream);  // too long to count is as good as endless
}

TEST(SongTimeline, LocateFindsThePassTheFrameAndTheSamplesIntoIt) {
  const SongTimeline t = MakeTimeline(Info(48000, 50, 100, 40));  // pass 0: 96000, repeats: 57600
  // The last case lies 1000 samples into pass 4, which starts at frame 40; 1000 / 960 puts it in
  // frame 41, with 40 samples left to skip.
  const struct {
    uint64_t sample;
    uint64_t pass;
    uint32_t frame;
    uint64_t skip;
  } cases[] = {
      {0, 0, 0, 0},
      {959, 0, 0, 959},
      {960, 0, 1, 0},
      {95999, 0, 99, 959},
      {96000, 1, 40, 0},
      {96000 + 57599, 1, 99, 959},
      {96000 + 57600, 2, 40, 0},
      {96000 + 3 * 57600 + 1000, 4, 41, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const SongPlace place = Locate(t, c.sample);
    EXPECT_EQ(place.Pass, c.pass);
    EXPECT_EQ(place.Frame, c.frame);
    EXPECT_EQ(place.Skip, c.skip);
  }
}

TEST(SongTimeline, TheEndIsReachedWhenTheLastFrameBegins) {
  const SongTimeline t = MakeTimeline(Info(48000, 50, 100, 40));
  // The last frame starts at sample 95040: having played exactly that many samples does not count
  // as an end, one sample more does, and each later pass's last frame starts 57600 samples further
  // on.
  const uint64_t lastTick = 96000 - 960;
  EXPECT_EQ(EndsReached(t, 0), 0u);
  EXPECT_EQ(EndsReached(t, lastTick), 0u);  // everything before the last frame
  EXPECT_EQ(EndsReached(t, lastTick + 1), 1u);
  EXPECT_EQ(EndsReached(t, 96000), 1u);
  EXPECT_EQ(EndsReached(t, lastTick + 57600), 1u);
  EXPECT_EQ(EndsReached(t, lastTick + 57600 + 1), 2u);
}

TEST(SongTimeline, ARepeatCountChangedDuringPlay) {
  using Action = RepeatChange::Action;
  const SongTimeline t = MakeTimeline(Info(48000, 50, 100, 40));
  const uint64_t L = 96000, Lp = 57600, lastFrame = L - 960;
  // `next` and `played` are both sample counts. As the cases have it, once `played` is past the
  // start of a pass's last frame, whether that pass loops or ends is already taken. So a count set
  // then covers only the passes after it (3 wanted, 2 given), and reversing that choice needs a
  // Reposition.
  const struct {
    const char* name;
    int64_t repeats;
    int wanted;
    uint64_t next, played;
    int64_t newRepeats;
    Action action;
    int count;
  } cases[] = {
      {"more, in the first pass", 0, 2, 500, 500, 2, Action::SetCount, 2},
      {"endless, in the first pass", 0, -1, 500, 500, -1, Action::SetCount, -1},
      {"fewer than already played: this pass is the last", 3, 1, L + Lp + 10, L + Lp + 10, 2, Action::SetCount, 0},
      {"loop now, in the last frame of a pass that was to end", 0, 1, L - 100, L - 100, 1, Action::Reposition, 0},
      {"end now, in the last frame of a pass that was to loop", 2, 0, L - 100, L - 100, 0, Action::Reposition, 0},
      {"still looping, in the last frame", 2, 3, L - 100, L - 100, 3, Action::SetCount, 2},
      {"still ending, in the last frame", 0, 0, L - 100, L - 100, 0, Action::Nothing, 0},
      {"the last frame's tick still to come", 0, 1, L - 100, lastFrame, 1, Action::SetCount, 1},
      {"after the stream has played out", 0, 3, L, L, 3, Action::Nothing, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RepeatChange change = ChangeRepeats(t, c.repeats, c.wanted, c.next, c.played);
    EXPECT_EQ(change.Repeats, c.newRepeats);
    EXPECT_EQ(change.Do, c.action);
    if (c.action == Action::SetCount) {
      EXPECT_EQ(change.Count, c.count);
    }
  }
}

// The library, changed the way ChangeRepeats says after `played` samples,
// ends exactly where the new stream length says.
class RepeatChangeWithLibrary : public ::testing::Test {
 protected:
  static constexpr unsigned Rate = 8000;  // the cheapest rate: the test renders many passes

  // A loop frame of 0 would make the loop section the whole song, and the cases around the loop
  // point could not tell a repeat from a restart.
  void SetUp() override {
    std::ifstream in(std::filesystem::path(PLAYQRT_SOURCE_DIR) / "examples" / "songs" / "ode_to_joy.qrt",
                     std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    qrt_song* song = Open();
    ASSERT_NE(song, nullptr);
    qrt_info info;
    qrt_get_info(song, &info);
    qrt_close(song);
    timeline_ = MakeTimeline(info);
    ASSERT_NE(timeline_.LoopFrame, 0u) << "the song should loop back to a frame after its start";
  }

  qrt_song* Open() const { return qrt_open(bytes_.data(), bytes_.size(), Rate, nullptr); }

  // Renders `frames` stereo sample frames in blocks of at most 4096 and stops early when the
  // library gives none, so a count below the one asked for means the song ended.
  static uint64_t Render(qrt_song* song, uint64_t frames) {
    std::vector<int16_t> block(2 * 4096);
    uint64_t done = 0;
    while (done < frames) {
      const size_t got = qrt_render(song, block.data(), static_cast<size_t>(std::min<uint64_t>(4096, frames - done)));
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  std::vector<uint8_t> bytes_;
  SongTimeline timeline_;
};

TEST_F(RepeatChangeWithLibrary, TheSongEndsWhereTheNewStreamLengthSays) {
  const uint64_t L = timeline_.Length, Lp = timeline_.LoopLength, perFrame = timeline_.SamplesPerFrame;
  // Points in the first pass, at and just after the start of its last frame, at its end, and 7
  // samples into the first repeat's last frame.
  const uint64_t playedCases[] = {1000, L - perFrame, L - perFrame + 1, L, L + Lp - perFrame + 7};
  for (const int64_t before : {0, 2}) {
    for (const int wanted : {0, 1, 3, -1}) {
      for (const uint64_t played : playedCases) {
        SCOPED_TRACE(::testing::Message() << "repeats " << before << " -> " << wanted << " after " << played);
        // A point at or past the end of the stream for `before` repeats could not be reached, for
        // example L with no repeats.
        if (played >= StreamLength(timeline_, before)) continue;
        qrt_song* song = Open();
        ASSERT_NE(song, nullptr);
        qrt_set_repeat(song, static_cast<int>(before));
        ASSERT_EQ(Render(song, played), played);

        const RepeatChange change = ChangeRepeats(timeline_, before, wanted, played, played);
        if (change.Do == RepeatChange::Action::SetCount) {
          qrt_set_repeat(song, change.Count);
        } else if (change.Do == RepeatChange::Action::Reposition) {
          // A fresh song set to the repeats left from this pass, sought to the frame, and rendered
          // for the samples into it stands where the old one stood.
          qrt_close(song);
          song = Open();
          const SongPlace place = Locate(timeline_, played);
          qrt_set_repeat(song, RemainingRepeats(change.Repeats, place));
          if (place.Frame != 0) qrt_seek(song, place.Frame);
          ASSERT_EQ(Render(song, place.Skip), place.Skip);
        }
        // An endless change is measured against the length for 4 repeats: asked for one frame
        // beyond it, an endless song delivers all of it.
        const uint64_t expected =
            change.Repeats < 0 ? StreamLength(timeline_, 4) : StreamLength(timeline_, change.Repeats);
        // Past the expected end, so an endless song shows that it goes on
        // and a finite one that it stops.
        const uint64_t total = played + Render(song, expected - played + perFrame);
        EXPECT_EQ(total, change.Repeats < 0 ? expected + perFrame : expected);
        qrt_close(song);
      }
    }
  }
}

}  // namespace
}  // namespace playqrt::gst
