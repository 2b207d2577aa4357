// The progress bar's line and the summary: the total counted in seconds of
// audio, estimated while songs wait, and the time left at the speed so far.
#include <gtest/gtest.h>

#include <string>

#include "tools/qrtrender/console.h"

namespace qrtrender {
namespace {

TEST(Console, ProgressCountsSecondsOfAudioAndTheTimeLeft) {
  const struct {
    BatchProgress progress;
    std::string line;
  } cases[] = {
      // Nothing written yet: no speed, no time left.
      {{0, 1, 0, 2, 0, 0, 0, 48000, 0.1}, "[--------------------]   0%  0.0 of ~0.0 s of audio  0/2 files  --:-- left  0x real time"},
      // Two of four songs opened, 60 s each: the others are taken to last as
      // long; 30 s written in 0.1 s leaves 210 s, 0:01 at that speed.
      {{0, 2, 2, 4, 0, 30 * 48000, 120 * 48000, 48000, 0.1},
       "[##------------------]  12%  30.0 of ~240.0 s of audio  0/4 files  0:01 left  300x real time"},
      // Every song opened: the total is exact.
      {{3, 4, 4, 4, 0, 180 * 8000, 240 * 8000, 8000, 60},
       "[###############-----]  75%  180.0 of 240.0 s of audio  3/4 files  0:20 left  3x real time"},
      // A song rejected before it was opened counts for no time; hours for long waits.
      {{1, 2, 1, 2, 1, 1 * 48000, 10000 * 48000, 48000, 1},
       "[--------------------]   0%  1.0 of 10000.0 s of audio  1/2 files  2:46:39 left  1x real time"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.progress), c.line);
}

TEST(Console, SummaryTellsFilesAudioTimeAndSpeed) {
  EXPECT_EQ(SummaryLine({4, 4, 4, 4, 0, 2321 * 4800, 2321 * 4800, 48000, 2.7}),
            "4 files, 232.1 s of audio in 2.7 s, 86x real time");
  EXPECT_EQ(SummaryLine({1, 1, 1, 1, 0, 48000, 48000, 48000, 0.5}), "1 file, 1.0 s of audio in 0.5 s, 2x real time");
  EXPECT_EQ(SummaryLine({4, 4, 3, 4, 2, 100 * 48000, 100 * 48000, 48000, 1}),
            "2 of 4 files, 100.0 s of audio in 1.0 s, 100x real time");
}

}  // namespace
}  // namespace qrtrender
