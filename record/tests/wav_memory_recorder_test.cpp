// The WAV file built in memory (the web page's download) against the file
// the batch recorder writes: the same bytes for every example song, and a
// block beyond the room taken is refused, never written past it.
#include "record/wav_memory_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "hostio/file_io.h"
#include "record/batch_recorder.h"
#include "record/recording.h"
#include "song/load_song_file.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;

TEST(WavMemoryRecorder, EqualsTheBatchRecordersFileForEveryExample) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(PLAYQRT_SOURCE_DIR) / "examples" / "songs")) {
    if (entry.path().extension() != ".qrt") continue;
    ++examples;
    SCOPED_TRACE(entry.path().filename().string());
    testing::TempDir dir;
    Engine fileEngine;
    std::ostringstream console;
    ASSERT_EQ(RecordBatch(fileEngine, entry.path().string(), dir.File("out.wav"), console), 0);

    Engine memoryEngine;
    FileBytes file = LoadSongFile(entry.path().string());
    ASSERT_TRUE(LoadSongBytesToRecord(memoryEngine, std::move(file.data), file.size).Ok());
    WavMemoryRecorder wav;
    ASSERT_TRUE(RecordSongToMemory(memoryEngine, wav));
    const std::vector<uint8_t> written = dir.Read("out.wav");
    ASSERT_EQ(wav.Bytes().size(), written.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), wav.Bytes().begin()));
  }
  EXPECT_GE(examples, 4);
}

TEST(WavMemoryRecorder, RefusesBlocksBeyondItsRoom) {
  WavMemoryRecorder wav;
  ASSERT_TRUE(wav.Reserve(WavHeaderSize + 4));
  wav.WriteWavHeader(48000, 4);
  const std::array<uint8_t, 8> block{};
  wav.AppendBlock(block);
  EXPECT_TRUE(wav.Failed());
  EXPECT_EQ(wav.Bytes().size(), WavHeaderSize);
}

// Without a song there is nothing to record but the header, as the batch
// recorder never starts one.
TEST(WavMemoryRecorder, WithoutASongHoldsAHeaderOfEmptyData) {
  Engine engine;
  WavMemoryRecorder wav;
  ASSERT_TRUE(RecordSongToMemory(engine, wav));
  ASSERT_EQ(wav.Bytes().size(), WavHeaderSize);
  EXPECT_EQ(wav.Bytes()[DataSizeOffset], 0);
  EXPECT_EQ(wav.Bytes()[RiffSizeOffset], 36);
}

}  // namespace
}  // namespace playqrt
