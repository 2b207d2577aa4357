// The qrtwrite command line: description in, song file out.

#include <gtest/gtest.h>

#include <string>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

using testing::RunProcess;
using testing::TempDir;

// Turns a description's text into the bytes TempDir writes.
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The first run keeps the description's CQV magic and planar layout.
TEST(Qrtwrite, WritesTheSongAndTakesLayoutAndPackingOverrides) {
  TempDir dir;
  dir.Write("tune.txt", Text("magic CQV\nlayout planar\ninfo Hi\nvoice 0\nA4:4 B4\nvoice 1\nkick:2\n"));
  auto r = RunProcess(QRTWRITE_BINARY, {dir.File("tune.txt"), dir.File("tune.qrt")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("CQV, 2 voices, planar, 50 frames at 50/s (1.0 s)"), std::string::npos) << r.output;
  std::vector<uint8_t> song = dir.Read("tune.qrt");
  // 618 bytes, counted as 16 + 2 + 12 for each of the 50 frames.
  ASSERT_EQ(song.size(), 16u + 2 + 50 * 12);
  EXPECT_EQ(song[0], 'C');
  EXPECT_EQ(song[3], 0x02);

  r = RunProcess(QRTWRITE_BINARY, {"--packed", "--interleaved", dir.File("tune.txt"), dir.File("tune.qrt")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The same description with both overrides changes byte 3 from 0x02 to 0x52, so the options beat
  // its "layout planar" line.
  EXPECT_EQ(dir.Read("tune.qrt")[3], 0x52);
}

TEST(Qrtwrite, MistakesFailWithoutWritingAFile) {
  TempDir dir;
  dir.Write("bad.txt", Text("voice 0\nC4 D4\nQ4\n"));
  auto r = RunProcess(QRTWRITE_BINARY, {dir.File("bad.txt"), dir.File("bad.qrt")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("bad.txt:3: unknown token 'Q4'"), std::string::npos) << r.output;

  r = RunProcess(QRTWRITE_BINARY, {dir.File("missing.txt"), dir.File("out.qrt")});
  EXPECT_EQ(r.exitCode, 2) << r.output;  // the program's number for a file that is not there

  // One file name alone is a usage mistake.
  r = RunProcess(QRTWRITE_BINARY, {dir.File("bad.txt")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("usage: qrtwrite"), std::string::npos);
  // None of the three failing runs left a file beside the description.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"bad.txt"});
}

}  // namespace
}  // namespace playqrt
