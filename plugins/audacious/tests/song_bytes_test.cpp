// The plugin's arithmetic of times and places, its whole-file read and the
// tuple's texts, checked against the library's own answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "playqrt/playqrt.h"
#include "plugins/audacious/song_bytes.h"
#include "songwriter/song_writer.h"

namespace playqrt::audacious {
namespace {

// A byte source that gives at most `piece` bytes a call, as a network VFS
// may.
struct PieceSource {
  std::vector<unsigned char> data;
  size_t piece;
  size_t at = 0;
  int64_t fread(void* out, int64_t size, int64_t count) {
    const size_t n = std::min({piece, data.size() - at, static_cast<size_t>(size * count)});
    if (n != 0) std::memcpy(out, data.data() + at, n);
    at += n;
    return static_cast<int64_t>(n);
  }
};

TEST(AudaciousReadWhole, ReadsEveryPieceAndStopsOneBytePastTheLimit) {
  std::vector<unsigned char> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  struct Case {
    size_t piece;
    uint64_t limit;
    bool whole;
  };
  for (const Case c : {Case{1 << 20, QRT_MAX_FILE_SIZE, true}, Case{333, QRT_MAX_FILE_SIZE, true},
                       Case{4096, 200000, true}, Case{4096, 199999, false}, Case{1 << 20, 10, false}}) {
    PieceSource source{data, c.piece};
    std::vector<unsigned char> bytes;
    EXPECT_EQ(ReadWhole(source, bytes, c.limit), c.whole) << c.piece << " " << c.limit;
    if (c.whole) {
      EXPECT_EQ(bytes, data);
    } else {
      EXPECT_GT(bytes.size(), c.limit);
    }
  }
  PieceSource empty{{}, 100};
  std::vector<unsigned char> bytes{1, 2};
  EXPECT_TRUE(ReadWhole(empty, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(AudaciousTimes, MillisecondsAreTheNearestToTheSampleCount) {
  EXPECT_EQ(SamplesToMs(0, 48000), 0);
  EXPECT_EQ(SamplesToMs(48000, 48000), 1000);
  EXPECT_EQ(SamplesToMs(23, 48000), 0);
  EXPECT_EQ(SamplesToMs(24, 48000), 1);
  // 7 frames of a 60 Hz song: 7 x 800 samples = 116.67 ms.
  EXPECT_EQ(SamplesToMs(5600, 48000), 117);
  // The longest song there is: 2^32 - 1 frames of 48000 samples.
  EXPECT_EQ(SamplesToMs(uint64_t{0xFFFFFFFF} * 48000, 48000), int64_t{0xFFFFFFFF} * 1000);
}

TEST(AudaciousTimes, ASeekStartsWithTheSampleOfItsTime) {
  EXPECT_EQ(MsToSample(0, 48000), 0u);
  EXPECT_EQ(MsToSample(-5, 48000), 0u);
  EXPECT_EQ(MsToSample(20, 48000), 960u);
  EXPECT_EQ(MsToSample(1234, 48000), 59232u);
  // 17 ms at 44100 Hz is 749.7 sample frames: the frame that holds it.
  EXPECT_EQ(MsToSample(17, 44100), 749u);
  // The longest time Audacious has, without overflow.
  EXPECT_EQ(MsToSample(INT32_MAX, 65535), uint64_t{INT32_MAX} * 65535 / 1000);
}

TEST(AudaciousTags, CodecNameAndCommentComeFromTheProbe) {
  songwriter::SongFile file;
  file.magic = songwriter::Magic::Cqv;
  file.packed = true;
  file.infoText = std::string("Tune \x01 by \x82\x0A\x00z", 14);
  file.frames.resize(10);
  const std::vector<uint8_t> bytes = songwriter::WriteSong(file);
  qrt_info info;
  ASSERT_EQ(qrt_probe(bytes.data(), bytes.size(), &info), QRT_OK);
  EXPECT_EQ(CodecName(info), "CQV song, packed");
  EXPECT_EQ(InfoTextUtf8(info), "Tune \u263A by \u00E9\u25D9 z");

  file.magic = songwriter::Magic::Tqv;
  file.packed = false;
  file.infoText = "";
  const std::vector<uint8_t> plain = songwriter::WriteSong(file);
  ASSERT_EQ(qrt_probe(plain.data(), plain.size(), &info), QRT_OK);
  EXPECT_EQ(CodecName(info), "TQV song");
  EXPECT_EQ(InfoTextUtf8(info), "");
}

}  // namespace
}  // namespace playqrt::audacious
