#include "record/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "record/wav_format.h"
#include "song/tests/song_bytes.h"
#include "synth/tests/load_into.h"

namespace playqrt {
namespace {

struct Recording {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  uint64_t predicted = 0;
  uint64_t written = 0;
};

void Record(Recording& r, uint32_t frames, uint16_t frameRate, uint32_t samplesLeft = 0) {
  testing::SongBytes s;
  s.frameRate = frameRate;
  s.frameData.assign(6 * frames, 0x21);
  // The clock's phase carries over from an earlier song: play a song of
  // one frame that long first.
  if (samplesLeft > 0) {
    testing::SongBytes before;
    before.frameRate = 1;
    before.frameData.assign(6, 0);
    ASSERT_EQ(testing::LoadInto(*r.engine, before.Build()), SongStatus::SongOk);
    std::vector<int16_t> first(2 * size_t{48000 - samplesLeft});
    r.engine->RenderAudio(first.data(), 48000 - samplesLeft);
  }
  const std::vector<uint8_t> bytes = s.Build();
  ASSERT_EQ(testing::LoadInto(*r.engine, bytes), SongStatus::SongOk);
  ASSERT_EQ(r.engine->SamplesLeft(), samplesLeft);
  r.predicted = RecordingBlockCount(*r.engine);
  RecordingBlock block;
  while (RenderRecordingBlock(*r.engine, block)) ++r.written;
}

// 100 frames at 50 per second: the last frame is fetched at sample
// 99 x 960, inside the 24th block of 4096 samples.
TEST(Recording, HundredFramesTakeTwentyFourBlocks) {
  Recording r;
  Record(r, 100, 50);
  EXPECT_EQ(r.written, 24u);
  EXPECT_EQ(r.predicted, 24u);
  EXPECT_TRUE(r.engine->Ended());
  EXPECT_EQ(r.engine->Position(), 100u);
}

// The prediction that guards the size fields follows the frame clock,
// whatever state the clock starts in.
TEST(Recording, BlockCountPredictionMatchesTheRecording) {
  const struct {
    uint32_t frames;
    uint16_t rate;
    uint32_t samplesLeft;
  } cases[] = {{1, 50, 0}, {1, 50, 4097}, {5, 1, 0}, {86, 50, 0}, {300, 48000, 0}, {40, 7, 123}, {4097, 48000, 0}};
  for (auto c : cases) {
    Recording r;
    Record(r, c.frames, c.rate, c.samplesLeft);
    EXPECT_EQ(r.predicted, r.written) << c.frames << " frames at " << c.rate << ", " << c.samplesLeft << " left";
  }
}

// One cause, one message: the song's own checks (unpacking included) come
// before its length, so a damaged packed song that announces more than a WAV
// file holds is damaged, as every other client says.
TEST(Recording, SongChecksComeBeforeTheLength) {
  testing::SongBytes tooLong;
  tooLong.frameRate = 1;
  tooLong.frameData.assign(6 * 22371, 0);  // ends in block 262144: one too many
  testing::SongBytes damaged;
  damaged.flags = 0x41;  // one voice, packed
  damaged.unpackedSize = MaxUnpackedSize;
  damaged.frameData.assign(12, 0xFF);  // a byte from further back than the output
  testing::SongBytes justFits = tooLong;
  justFits.frameData.resize(6 * 22370);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    SongStatus status;
    bool tooLong;
  } cases[] = {
      {"too long", tooLong.Build(), SongStatus::SongOk, true},
      {"damaged, announcing 1 GiB", damaged.Build(), SongStatus::UnpackFailed, false},
      {"just fits", justFits.Build(), SongStatus::SongOk, false},
  };
  for (const auto& c : cases) {
    Engine engine;
    auto file = std::make_unique<uint8_t[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), file.get());
    const RecordCheck check = LoadSongBytesToRecord(engine, std::move(file), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(check.status, c.status) << c.name;
    EXPECT_EQ(check.tooLong, c.tooLong) << c.name;
    EXPECT_EQ(check.Ok(), c.status == SongStatus::SongOk && !c.tooLong) << c.name;
    // Only a song that will be recorded stays loaded.
    EXPECT_EQ(engine.HasSong(), check.Ok()) << c.name;
  }
}

}  // namespace
}  // namespace playqrt
