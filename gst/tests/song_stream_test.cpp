// The decoder's song stream without GStreamer: repeat counts changed while
// it plays, a new rate, restarts past the end, against the library's own
// straight renders.
#include "gst/song_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace playqrt::gst {
namespace {

std::vector<uint8_t> ReadSong(const char* name) {
  std::ifstream in(std::filesystem::path(PLAYQRT_SOURCE_DIR) / "examples" / "songs" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Up to `frames` sample frames, fewer where the stream ends.
std::vector<int16_t> Render(SongStream& stream, uint64_t frames) {
  std::vector<int16_t> out;
  int16_t block[2 * 4096];
  while (out.size() / 2 < frames) {
    const size_t got = stream.Render(block, static_cast<size_t>(std::min<uint64_t>(4096, frames - out.size() / 2)));
    if (got == 0) break;
    out.insert(out.end(), block, block + 2 * got);
  }
  return out;
}

// The library opened afresh with these settings, rendered from its start.
std::vector<int16_t> Straight(const std::vector<uint8_t>& bytes, unsigned rate, int repeat, unsigned mute,
                              uint64_t frames) {
  qrt_song* song = qrt_open(bytes.data(), bytes.size(), rate, nullptr);
  EXPECT_NE(song, nullptr);
  qrt_set_repeat(song, repeat);
  qrt_set_mute(song, mute);
  std::vector<int16_t> out(2 * frames);
  size_t done = 0;
  while (done < frames) {
    const size_t got = qrt_render(song, out.data() + 2 * done, static_cast<size_t>(std::min<uint64_t>(4096, frames - done)));
    if (got == 0) break;
    done += got;
  }
  out.resize(2 * done);
  qrt_close(song);
  return out;
}

struct Lengths {
  uint64_t perFrame, first, loop;
};

Lengths LengthsOf(const std::vector<uint8_t>& bytes, unsigned rate) {
  qrt_song* song = qrt_open(bytes.data(), bytes.size(), rate, nullptr);
  qrt_timeline t{};
  t.size = sizeof t;
  qrt_get_timeline(song, &t);
  qrt_close(song);
  return {t.samples_per_frame, t.first_pass, t.loop_length};
}

// A count set while the stream plays covers the whole stream, a pass begun
// plays to its end, and the stream ends where its new length says. In the
// first pass nothing changes before the song's end, whenever the count
// comes: the samples are those of the stream with that count from the start.
TEST(SongStream, ARepeatCountChangedWhilePlaying) {
  constexpr unsigned Rate = 8000;  // the cheapest rate: the test renders many passes
  const std::vector<uint8_t> bytes = ReadSong("ode_to_joy.qrt");
  const Lengths l = LengthsOf(bytes, Rate);
  ASSERT_LT(l.loop, l.first) << "the song should loop back to a frame after its start";
  const uint64_t playedCases[] = {1000, l.first - l.perFrame, l.first - l.perFrame + 1, l.first,
                                  l.first + l.loop - l.perFrame + 7};
  for (const int before : {0, 2}) {
    for (const int wanted : {0, 1, 3, -1}) {
      for (const uint64_t played : playedCases) {
        SCOPED_TRACE(::testing::Message() << "repeats " << before << " -> " << wanted << " after " << played);
        SongStream stream;
        ASSERT_EQ(stream.Open(bytes, Rate), QRT_OK);
        stream.SetRepeats(before);
        stream.RestartAt(0);
        if (played >= stream.Length()) continue;
        std::vector<int16_t> got = Render(stream, played);
        ASSERT_EQ(got.size() / 2, played);

        stream.ChangeRepeats(wanted);
        const uint64_t pass = played < l.first ? 0 : 1 + (played - l.first) / l.loop;
        const int expectedCount = wanted < 0 ? -1 : std::max(wanted, static_cast<int>(pass));
        EXPECT_EQ(stream.Repeats(), expectedCount);
        EXPECT_EQ(stream.Position(), played);
        const uint64_t length = expectedCount < 0 ? QRT_FOREVER : l.first + expectedCount * l.loop;
        ASSERT_EQ(stream.Length(), length);
        // Past the end, so an endless stream shows that it goes on and a
        // finite one that it stops.
        const uint64_t through = expectedCount < 0 ? l.first + 4 * l.loop : length;
        const std::vector<int16_t> rest = Render(stream, through - played + l.perFrame);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got.size() / 2, expectedCount < 0 ? through + l.perFrame : length);
        if (pass == 0) {
          EXPECT_EQ(got, Straight(bytes, Rate, expectedCount, 0, got.size() / 2));
        }
      }
    }
  }
}

// A new rate keeps the repeats and the mutes; the stream restarts where the
// element puts it, and plays what the library plays at that rate.
TEST(SongStream, ANewRateKeepsRepeatsAndMutes) {
  const std::vector<uint8_t> bytes = ReadSong("greensleeves.qrt");
  SongStream stream;
  ASSERT_EQ(stream.Open(bytes, 48000), QRT_OK);
  EXPECT_TRUE(stream.IsOpen());
  stream.SetRepeats(1);
  stream.SetMute(0x02);
  stream.RestartAt(0);
  Render(stream, 10000);
  ASSERT_EQ(stream.SetRate(44100), QRT_OK);
  EXPECT_EQ(stream.Rate(), 44100u);
  const Lengths l = LengthsOf(bytes, 44100);
  EXPECT_EQ(stream.Length(), l.first + l.loop);
  const uint64_t at = 44100 * 3 + 17;
  stream.RestartAt(at);
  EXPECT_EQ(stream.Position(), at);
  const std::vector<int16_t> expected = Straight(bytes, 44100, 1, 0x02, at + 20000);
  EXPECT_EQ(Render(stream, 20000), std::vector<int16_t>(expected.begin() + 2 * at, expected.end()));

  // A rate the library refuses leaves the stream as it was.
  EXPECT_EQ(stream.SetRate(8), QRT_BAD_ARGUMENT);
  EXPECT_EQ(stream.Rate(), 44100u);
  EXPECT_EQ(stream.Position(), at + 20000);
}

TEST(SongStream, RestartsAtAndPastTheEndAndRefusedSongs) {
  const std::vector<uint8_t> bytes = ReadSong("ode_to_joy.qrt");
  SongStream stream;
  ASSERT_EQ(stream.Open(bytes, 48000), QRT_OK);
  const uint64_t length = stream.Length();
  for (const uint64_t at : {length, length + 1, uint64_t{QRT_FOREVER} - 1}) {
    stream.RestartAt(at);
    EXPECT_EQ(stream.Position(), length) << at;
    int16_t lr[2];
    EXPECT_EQ(stream.Render(lr, 1), 0u) << at;
  }
  // The count set after the end counts from the next start.
  stream.ChangeRepeats(2);
  EXPECT_EQ(stream.Repeats(), 2);
  stream.RestartAt(length);
  EXPECT_EQ(Render(stream, UINT64_MAX).size() / 2, stream.Length() - length);

  SongStream refused;
  EXPECT_EQ(refused.Open({'R', 'I', 'F', 'F'}, 48000), QRT_NOT_A_SONG_FILE);
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(refused.Open({}, 48000), QRT_NOT_A_SONG_FILE);
}

TEST(SongStream, InfoTextInUtf8) {
  const std::vector<uint8_t> bytes = ReadSong("greensleeves.qrt");
  SongStream stream;
  ASSERT_EQ(stream.Open(bytes, 48000), QRT_OK);
  qrt_info info;
  ASSERT_EQ(qrt_probe(bytes.data(), bytes.size(), &info), QRT_OK);
  std::string expected(qrt_cp437_to_utf8(info.info_text, info.info_length, nullptr, 0), '\0');
  qrt_cp437_to_utf8(info.info_text, info.info_length, expected.data(), expected.size() + 1);
  EXPECT_EQ(stream.InfoText(), expected);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(stream.Cqv(), info.cqv != 0);
}

}  // namespace
}  // namespace playqrt::gst
