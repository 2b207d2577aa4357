#include "record/wav_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <thread>

#include "record/wav_format.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (uint32_t{b.at(at + 3)} << 24);
}

void Record(WavRecorder& wav, int blocks, uint64_t announced) {
  wav.WriteWavHeader(48000, announced);
  std::array<uint8_t, RenderBlockSize> block;
  for (int i = 0; i < blocks; ++i) {
    block.fill(static_cast<uint8_t>(i + 1));
    wav.AppendBlock(block);
  }
  wav.FixWavSizes();
  wav.Finish();
}

// The header carries the sizes from the start, so a pipe gets the same bytes
// as a file.
TEST(WavRecorder, PipeAndFileGetTheSameBytes) {
  testing::TempDir dir;
  {
    WavRecorder wav(dir.File("a.wav"));
    Record(wav, 3, 3 * RenderBlockSize);
  }
  const std::vector<uint8_t> file = dir.Read("a.wav");
  ASSERT_EQ(file.size(), WavHeaderSize + 3 * RenderBlockSize);
  EXPECT_EQ(Le32At(file, RiffSizeOffset), 36 + 3 * RenderBlockSize);
  EXPECT_EQ(Le32At(file, DataSizeOffset), 3 * RenderBlockSize);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<uint8_t> piped;
  std::thread reader([&] {
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) piped.insert(piped.end(), buffer, buffer + n);
  });
  {
    WavRecorder wav("/dev/fd/" + std::to_string(fds[1]));
    ::close(fds[1]);
    Record(wav, 3, 3 * RenderBlockSize);
  }
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(piped, file);
}

// Where the file can seek, the sizes written at the end are the real ones;
// a pipe whose length differs from its header is a failure, not a success.
TEST(WavRecorder, LengthOtherThanAnnounced) {
  testing::TempDir dir;
  {
    WavRecorder wav(dir.File("a.wav"));
    Record(wav, 2, 5 * RenderBlockSize);
  }
  EXPECT_EQ(Le32At(dir.Read("a.wav"), DataSizeOffset), 2 * RenderBlockSize);

  WavRecorder wav("/dev/null");
  EXPECT_THROW(Record(wav, 2, 5 * RenderBlockSize), FileFailure);
}

TEST(WavRecorder, ASongIsNeverATarget) {
  testing::TempDir dir;
  const struct {
    std::vector<uint8_t> start;
    bool song;
  } cases[] = {
      {{'T', 'Q', 'V', 0x11}, true}, {{'C', 'Q', 'V'}, true},         {{'R', 'I', 'F', 'F'}, false},
      {{'t', 'q', 'v', 1}, false},   {{'T', 'Q'}, false},             {{}, false},
      {{'X', 'T', 'Q', 'V'}, false},
  };
  for (const auto& c : cases) {
    dir.Write("target", c.start);
    if (c.song) {
      EXPECT_THROW(WavRecorder wav(dir.File("target")), TargetIsSongFile);
      EXPECT_EQ(dir.Read("target"), c.start) << "a refused target is not touched";
    } else {
      WavRecorder wav(dir.File("target"));
      Record(wav, 1, RenderBlockSize);
      EXPECT_EQ(dir.Read("target").size(), WavHeaderSize + RenderBlockSize);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});
  }
}

}  // namespace
}  // namespace playqrt
