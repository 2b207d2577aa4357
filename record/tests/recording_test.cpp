#include "record/recording.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "record/wav_format.h"
#include "song/tests/song_bytes.h"
#include "synth/frame_clock.h"

namespace playqrt {
namespace {

struct Recording {
  Song song;
  std::unique_ptr<Synth> synth = std::make_unique<Synth>(InitSynth());
  uint64_t predicted = 0;
  uint64_t written = 0;
};

void Record(Recording& r, uint32_t frames, uint16_t frameRate, uint32_t samplesLeft = 0) {
  testing::SongBytes s;
  s.frameRate = frameRate;
  s.frameData.assign(6 * frames, 0x21);
  testing::LoadBytes(r.song, s.Build());
  ASSERT_EQ(PrepareSong(r.song, false), SongStatus::SongOk);
  AttachSong(*r.synth, r.song);
  r.synth->SamplesLeft = samplesLeft;
  r.predicted = RecordingBlockCount(*r.synth, r.song);
  std::array<uint8_t, RenderBlockSize> block;
  while (RenderRecordingBlock(*r.synth, block)) ++r.written;
}

// 100 frames at 50 per second: the last frame is fetched at sample
// 99 x 960, inside the 24th block of 4096 samples.
TEST(Recording, HundredFramesTakeTwentyFourBlocks) {
  Recording r;
  Record(r, 100, 50);
  EXPECT_EQ(r.written, 24u);
  EXPECT_EQ(r.predicted, 24u);
  EXPECT_TRUE(r.song.SongEnded);
  EXPECT_EQ(r.song.FramePosition, 100u);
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

}  // namespace
}  // namespace playqrt
