// The demuxer's stream arithmetic: where a sample of a repeating stream lies
// in the song, how often the library still repeats from there, and times
// that never land before the time asked for.
#include "plugins/vlc/stream_timeline.h"

#include <gtest/gtest.h>

namespace {

// 10 frames at 50 per second (960 samples each), looping from frame 4.
qrt_info TenFrames(uint32_t loopFrame) {
  qrt_info info{};
  info.frame_rate = 50;
  info.sample_rate = 48000;
  info.frame_count = 10;
  info.loop_frame = loopFrame;
  info.length = 9600;
  return info;
}

TEST(StreamTimeline, LengthCountsTheLoopSectionPerRepeat) {
  const qrt_info info = TenFrames(4);
  struct Case {
    int64_t repeats;
    uint64_t length;
  } cases[] = {{0, 9600}, {1, 9600 + 5760}, {3, 9600 + 3 * 5760}, {-1, QRT_ENDLESS_STREAM}};
  for (const Case& c : cases) {
    const qrt_stream_timeline t = qrt_make_stream_timeline(&info, c.repeats);
    EXPECT_EQ(qrt_stream_length(&t), c.length) << c.repeats;
  }
  // A loop frame past the end loops the whole song.
  const qrt_info pastEnd = TenFrames(10);
  const qrt_stream_timeline whole = qrt_make_stream_timeline(&pastEnd, 2);
  EXPECT_EQ(qrt_stream_length(&whole), 3u * 9600);
}

TEST(StreamTimeline, LocateGivesFramePassSkipAndTheRepeatsLeft) {
  const qrt_info info = TenFrames(4);
  const qrt_stream_timeline t = qrt_make_stream_timeline(&info, 2);
  struct Case {
    uint64_t sample;
    uint64_t pass;
    uint32_t frame;
    uint64_t skip;
    int remaining;
  } cases[] = {
      {0, 0, 0, 0, 2},
      {959, 0, 0, 959, 2},
      {960, 0, 1, 0, 2},
      {9599, 0, 9, 959, 2},       // the first pass's last sample
      {9600, 1, 4, 0, 1},         // the first repeat starts at the loop frame
      {9600 + 5759, 1, 9, 959, 1},
      {9600 + 5760 + 961, 2, 5, 1, 0},
  };
  for (const Case& c : cases) {
    const qrt_stream_place p = qrt_stream_locate(&t, c.sample);
    EXPECT_EQ(p.pass, c.pass) << c.sample;
    EXPECT_EQ(p.frame, c.frame) << c.sample;
    EXPECT_EQ(p.skip, c.skip) << c.sample;
    EXPECT_EQ(p.remaining, c.remaining) << c.sample;
  }
  const qrt_stream_timeline endless = qrt_make_stream_timeline(&info, -1);
  const qrt_stream_place far = qrt_stream_locate(&endless, 9600 + 1000 * 5760 + 960);
  EXPECT_EQ(far.pass, 1001u);
  EXPECT_EQ(far.frame, 5u);
  EXPECT_EQ(far.remaining, -1);
}

TEST(StreamTimeline, TimesRoundSoASeekNeverLandsBeforeItsTarget) {
  // 1 s is sample 48000 exactly; a microsecond later is the next sample.
  EXPECT_EQ(qrt_sample_at_or_after(1000000, 48000), 48000u);
  EXPECT_EQ(qrt_sample_at_or_after(1000001, 48000), 48001u);
  EXPECT_EQ(qrt_sample_at_or_after(0, 48000), 0u);
  EXPECT_EQ(qrt_sample_at_or_after(-5, 48000), 0u);
  for (uint64_t sample : {0ull, 1ull, 2ull, 47999ull, 48001ull, 123456789ull}) {
    const int64_t time = qrt_sample_time(sample, 48000);
    EXPECT_EQ(qrt_sample_at_or_after(time, 48000), sample == 0 ? 0 : sample) << "time of " << sample;
    EXPECT_GE(qrt_sample_time(qrt_sample_at_or_after(time + 7, 48000), 48000), time + 7);
  }
}

}  // namespace
