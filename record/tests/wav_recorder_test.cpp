#include "record/wav_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <thread>
#include <vector>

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

// What `record` writes through a pipe, read by another thread as it comes.
std::vector<uint8_t> PipedRecording(const std::function<void(WavRecorder&)>& record) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  std::vector<uint8_t> piped;
  std::thread reader([&] {
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) piped.insert(piped.end(), buffer, buffer + n);
  });
  {
    WavRecorder wav("/dev/fd/" + std::to_string(fds[1]));
    ::close(fds[1]);
    record(wav);
  }
  reader.join();
  ::close(fds[0]);
  return piped;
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

  EXPECT_EQ(PipedRecording([](WavRecorder& wav) { Record(wav, 3, 3 * RenderBlockSize); }), file);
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

// Blocks go out in large writes; a recording many writes long arrives
// whole and in order, whether blocks were rendered into the recorder's
// own buffer or handed over, in a file and through a pipe alike.
TEST(WavRecorder, LongRecordingsArriveWholeAndInOrder) {
  constexpr int blocks = 70;  // a little over 4 writes
  auto fill = [](std::span<uint8_t> block, int i) {
    for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(i * 7 + k * 13);
  };
  std::vector<uint8_t> expected(WavHeaderSize + blocks * RenderBlockSize);
  for (int i = 0; i < blocks; ++i) fill(std::span(expected).subspan(WavHeaderSize + i * RenderBlockSize, RenderBlockSize), i);
  auto record = [&](WavRecorder& wav) {
    wav.WriteWavHeader(48000, blocks * RenderBlockSize);
    std::array<uint8_t, RenderBlockSize> block;
    for (int i = 0; i < blocks; ++i) {
      fill(block, i);
      if (i % 3 == 0) {
        wav.AppendBlock(block);
      } else {
        std::span<uint8_t> next = wav.NextBlock();
        ASSERT_EQ(next.size(), RenderBlockSize);
        std::copy(block.begin(), block.end(), next.begin());
        wav.AppendNextBlock();
      }
      EXPECT_EQ(wav.Size(), WavHeaderSize + (i + 1) * RenderBlockSize);
    }
    wav.FixWavSizes();
    wav.Finish();
  };
  testing::TempDir dir;
  {
    WavRecorder wav(dir.File("a.wav"));
    record(wav);
  }
  const std::vector<uint8_t> file = dir.Read("a.wav");
  ASSERT_EQ(file.size(), expected.size());
  EXPECT_EQ(Le32At(file, DataSizeOffset), blocks * RenderBlockSize);
  EXPECT_TRUE(std::equal(file.begin() + WavHeaderSize, file.end(), expected.begin() + WavHeaderSize));

  EXPECT_EQ(PipedRecording(record), file);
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
