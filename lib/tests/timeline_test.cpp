// The whole timeline through the shared library: its lengths against a
// straight render, and sample-exact seeks on it, repeats counted, for songs
// whose loop lies inside, at or after the end, songs of one frame and
// frames of an odd number of samples.

#include <gtest/gtest.h>
#include <playqrt/playqrt.h>
#include <playqrt/playqrt.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "songwriter/song_writer.h"

namespace {

namespace sw = playqrt::songwriter;

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  unsigned rate;
};

// Notes that change every frame, so that a sample off by one shows.
std::vector<uint8_t> Generated(uint32_t frames, uint32_t loopFrame, uint16_t frameRate, bool packed = false) {
  sw::SongFile song;
  song.magic = sw::Magic::Cqv;
  song.packed = packed;
  song.voiceCount = 2;
  song.frameRate = frameRate;
  song.loopFrame = std::min(loopFrame, frames - 1);
  for (uint32_t f = 0; f < frames; ++f) {
    playqrt::CurrentFrame frame{};
    for (int v = 0; v < 2; ++v) {
      frame[v] = sw::MakeVoiceFrame(sw::MakePitchWord({static_cast<uint8_t>(23 * f + 50 * v), 4}),
                                    static_cast<uint8_t>(40 + 7 * f), sw::CqvControl::Pulse, 180);
    }
    song.frames.push_back(frame);
  }
  std::vector<uint8_t> bytes = sw::WriteSong(song);
  // The writer refuses a loop frame outside the song, which the header may
  // still hold: the library then loops to the start.
  for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<uint8_t>(loopFrame >> (8 * i));
  return bytes;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const auto& entry : std::filesystem::directory_iterator(PLAYQRT_SOURCE_DIR "/examples/songs")) {
    if (entry.path().extension() != ".qrt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // A low rate keeps the straight renders of the longer songs short.
    cases.push_back({entry.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}, 11025});
  }
  cases.push_back({"loop inside", Generated(40, 10, 50, true), 48000});
  cases.push_back({"loop at the end", Generated(30, 30, 50), 48000});
  cases.push_back({"loop after the end", Generated(30, 1000, 50), 48000});
  cases.push_back({"loop at the last frame", Generated(30, 29, 50), 48000});
  cases.push_back({"one frame", Generated(1, 0, 50), 48000});
  // 44100 / 60 = 735 samples per frame.
  cases.push_back({"odd samples per frame", Generated(25, 5, 60), 44100});
  return cases;
}

struct Song {
  qrt_song* song = nullptr;
  Song(const Case& c, int repeat) {
    int status = -1;
    song = qrt_open(c.bytes.data(), c.bytes.size(), c.rate, &status);
    EXPECT_EQ(status, QRT_OK);
    qrt_set_repeat(song, repeat);
  }
  ~Song() { qrt_close(song); }
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  qrt_timeline Timeline() const {
    qrt_timeline t{};
    t.size = sizeof t;
    EXPECT_EQ(qrt_get_timeline(song, &t), QRT_OK);
    return t;
  }
  // Up to `limit` sample frames, fewer where the song ends.
  std::vector<int16_t> Render(uint64_t limit) {
    std::vector<int16_t> lr;
    while (lr.size() / 2 < limit) {
      const size_t at = lr.size();
      const size_t want = static_cast<size_t>(std::min<uint64_t>(limit - at / 2, 4096));
      lr.resize(at + 2 * want);
      const size_t got = qrt_render(song, lr.data() + at, want);
      lr.resize(at + 2 * got);
      if (got == 0) break;
    }
    return lr;
  }
};

constexpr int Repeats = 2;

TEST(Timeline, LengthsAreThoseAStraightRenderHas) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Song song(c, Repeats);
    qrt_info info;
    ASSERT_EQ(qrt_get_info(song.song, &info), QRT_OK);
    const qrt_timeline t = song.Timeline();
    EXPECT_EQ(t.samples_per_frame, c.rate / info.frame_rate);
    EXPECT_EQ(t.first_pass, info.length);
    EXPECT_EQ(t.loop_frame, info.loop_frame < info.frame_count ? info.loop_frame : 0u);
    EXPECT_EQ(t.loop_length, (info.frame_count - t.loop_frame) * t.samples_per_frame);
    EXPECT_EQ(t.total, t.first_pass + Repeats * t.loop_length);
    EXPECT_EQ(song.Render(UINT64_MAX).size() / 2, t.total);
    EXPECT_EQ(qrt_tell_sample(song.song), t.total);

    qrt_set_repeat(song.song, -1);
    EXPECT_EQ(song.Timeline().total, QRT_FOREVER);
    qrt_set_repeat(song.song, 0);
    EXPECT_EQ(song.Timeline().total, t.first_pass);
  }
}

// Each target against the straight render with the same repeat count: a
// sample of pass n plays what the same place of the first pass plays, and
// the song still ends at the total.
TEST(Timeline, SeekSampleGivesTheStraightRenderFromThere) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Song straight(c, Repeats);
    const qrt_timeline t = straight.Timeline();
    const std::vector<int16_t> all = straight.Render(UINT64_MAX);
    ASSERT_EQ(all.size() / 2, t.total);

    const uint64_t spf = t.samples_per_frame;
    const struct {
      const char* what;
      uint64_t sample;
    } targets[] = {
        {"start", 0},
        {"mid-frame", std::min(t.first_pass - 1, spf + spf / 2 + 1)},
        {"loop frame, first pass", t.loop_frame * spf + 3},
        {"first sample of the second pass", t.first_pass},
        {"mid-frame of the second pass", t.first_pass + t.loop_length / 2 + spf / 3},
        {"last frame of the second pass", t.first_pass + t.loop_length - 1},
        {"third pass", t.first_pass + t.loop_length + 1},
        {"last sample", t.total - 1},
    };
    Song seeking(c, Repeats);
    // Played and sought a while before, so that the seeks do not start from
    // a fresh song.
    seeking.Render(3 * spf + 5);
    for (const auto& target : targets) {
      SCOPED_TRACE(target.what);
      ASSERT_EQ(qrt_seek_sample(seeking.song, target.sample), QRT_OK);
      EXPECT_EQ(qrt_tell_sample(seeking.song), target.sample);
      const uint64_t pass = target.sample < t.first_pass ? 0 : 1 + (target.sample - t.first_pass) / t.loop_length;
      const uint64_t same = target.sample - pass * t.loop_length;
      // Windows of at most 20000 samples keep the long songs quick; the
      // last sample's window reaches the end.
      const uint64_t window = std::min<uint64_t>(t.total - target.sample, 20000);
      const std::vector<int16_t> got = seeking.Render(window);
      ASSERT_EQ(got.size() / 2, window);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + static_cast<ptrdiff_t>(2 * same)));
      EXPECT_EQ(qrt_tell_sample(seeking.song), target.sample + window);
    }
    // After the last sample the song has ended.
    int16_t lr[2];
    EXPECT_EQ(qrt_render(seeking.song, lr, 1), 0u);
    EXPECT_EQ(qrt_tell_sample(seeking.song), t.total);
  }
}

TEST(Timeline, SeekToTheTotalEndsAndBeyondIsRefused) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Song song(c, Repeats);
    qrt_info info;
    qrt_get_info(song.song, &info);
    const qrt_timeline t = song.Timeline();
    ASSERT_EQ(qrt_seek_sample(song.song, t.total), QRT_OK);
    int16_t lr[2 * 16];
    EXPECT_EQ(qrt_render(song.song, lr, 16), 0u);
    EXPECT_EQ(qrt_tell_sample(song.song), t.total);
    EXPECT_EQ(qrt_tell(song.song), info.frame_count);

    // Refused without moving the song: the samples after a refused seek
    // are those the seek before put there.
    ASSERT_EQ(qrt_seek_sample(song.song, 5), QRT_OK);
    EXPECT_EQ(qrt_seek_sample(song.song, t.total + 1), QRT_BAD_ARGUMENT);
    EXPECT_EQ(qrt_seek_sample(song.song, UINT64_MAX), QRT_BAD_ARGUMENT);
    EXPECT_EQ(qrt_tell_sample(song.song), 5u);
    const std::vector<int16_t> after = song.Render(100);
    ASSERT_EQ(qrt_seek_sample(song.song, 5), QRT_OK);
    EXPECT_EQ(song.Render(100), after);

    // A count set after the seek is counted from the song's next end, like
    // any qrt_set_repeat: at a pass's first sample that is this pass's end.
    // The total follows the count.
    ASSERT_EQ(qrt_seek_sample(song.song, t.first_pass), QRT_OK);
    qrt_set_repeat(song.song, 0);
    EXPECT_EQ(song.Timeline().total, t.first_pass);
    EXPECT_EQ(song.Render(UINT64_MAX).size() / 2, t.loop_length);
  }
}

TEST(Timeline, ForeverSeeksAnyPass) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Song straight(c, -1);
    const qrt_timeline t = straight.Timeline();
    ASSERT_EQ(t.total, QRT_FOREVER);
    const uint64_t window = std::min<uint64_t>(t.loop_length + 2 * t.samples_per_frame, 30000);
    const std::vector<int16_t> all = straight.Render(t.first_pass + window);

    Song seeking(c, -1);
    for (uint64_t pass : {1ull, 7ull, 1000000ull}) {
      const uint64_t into = t.loop_length - std::min(t.loop_length, window / 2);
      ASSERT_EQ(qrt_seek_sample(seeking.song, t.first_pass + (pass - 1) * t.loop_length + into), QRT_OK);
      // Across the next loop's start, which the song keeps taking.
      const std::vector<int16_t> got = seeking.Render(window);
      ASSERT_EQ(got.size() / 2, window) << pass;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + static_cast<ptrdiff_t>(2 * (t.first_pass - t.loop_length + into))))
          << pass;
    }
  }
}

TEST(Timeline, TotalsBeyond64BitsAreForever) {
  // 65535 samples per frame and 140000 frames make a pass of over 2^33
  // samples: 2^31 - 1 repeats of it do not fit 64 bits.
  const Case c{"long", Generated(140000, 0, 1), 65535};
  Song song(c, INT_MAX);
  EXPECT_EQ(song.Timeline().total, QRT_FOREVER);
  qrt_set_repeat(song.song, 1 << 20);
  EXPECT_EQ(song.Timeline().total, (uint64_t{1} + (1 << 20)) * 140000 * 65535);
}

TEST(Timeline, StructGrowsAtItsEnd) {
  const Case c{"one frame", Generated(3, 1, 50), 48000};
  Song song(c, 1);
  // A caller built with a larger struct: the fields after those the
  // library knows stay as they were.
  struct Larger {
    qrt_timeline known;
    uint64_t later;
  } larger{};
  std::memset(&larger, 0xA5, sizeof larger);
  larger.known.size = sizeof larger;
  ASSERT_EQ(qrt_get_timeline(song.song, &larger.known), QRT_OK);
  EXPECT_EQ(larger.known.size, sizeof larger);
  EXPECT_EQ(larger.known.total, 3u * 960 + 2 * 960);
  EXPECT_EQ(larger.later, 0xA5A5A5A5A5A5A5A5u);

  qrt_timeline small{};
  small.size = sizeof small - 1;
  EXPECT_EQ(qrt_get_timeline(song.song, &small), QRT_BAD_ARGUMENT);
  small.size = sizeof small;
  EXPECT_EQ(qrt_get_timeline(nullptr, &small), QRT_BAD_ARGUMENT);
  EXPECT_EQ(qrt_get_timeline(song.song, nullptr), QRT_BAD_ARGUMENT);
  EXPECT_EQ(qrt_seek_sample(nullptr, 0), QRT_BAD_ARGUMENT);
  EXPECT_EQ(qrt_tell_sample(nullptr), 0u);
}

TEST(Timeline, CppWrapper) {
  const Case c{"loop inside", Generated(40, 10, 50), 48000};
  playqrt::song song(c.bytes, 48000);
  song.repeat(1);
  const qrt_timeline t = song.timeline();
  EXPECT_EQ(t.total, 40u * 960 + 30 * 960);
  song.seek_sample(t.total - 10);
  EXPECT_EQ(song.tell_sample(), t.total - 10);
  std::vector<int16_t> lr(2 * 100);
  EXPECT_EQ(song.render(lr), 10u);
  try {
    song.seek_sample(t.total + 1);
    ADD_FAILURE() << "a seek past the total must throw";
  } catch (const playqrt::error& e) {
    EXPECT_EQ(e.status(), QRT_BAD_ARGUMENT);
  }
}

}  // namespace
