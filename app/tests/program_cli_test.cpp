// Whole-program tests of the console modes: the real binary as a child.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/console_text.h"
#include "song/tests/song_bytes.h"
#include "testsupport/process.h"
#include "testsupport/sanitizer_build.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

using testing::RunProcess;

TEST(ProgramCli, UsagePrintsBannerAndSyntaxLine) {
  auto result = RunProcess(PLAYQRT_BINARY, {"/?"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Cp437ToUtf8(BannerText()) + "\nSyntax: PlayQRT <file.qrt> <wavefile.wav>\n");
}

// A song larger than the memory the process may take (a limit set with
// prlimit; the file is sparse, so it costs no disk) is refused with a line
// and exit code 1, in batch mode and in play mode: never an abort.
TEST(ProgramCli, OutOfMemoryIsALineNotAnAbort) {
  if (testing::SanitizerBuild) GTEST_SKIP() << "a sanitizer's runtime cannot start under an address-space limit";
  testing::TempDir dir;
  testing::SongBytes song;
  song.frameData.assign(6 * 100, 0x20);
  dir.Write("big.qrt", song.Build());
  std::filesystem::resize_file(dir.File("big.qrt"), 256u << 20);
  const testing::ProcessOptions limited{
      .workingDirectory = dir.Path().string(),
      .environment = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}};
  for (const auto& args : std::vector<std::vector<std::string>>{{"big.qrt", "out.wav"}, {"big.qrt"}}) {
    std::vector<std::string> command{"--as=200000000", PLAYQRT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = RunProcess("/usr/bin/prlimit", command, limited);
    EXPECT_EQ(result.exitCode, 1) << args.size() << " arguments: " << result.output;
    EXPECT_TRUE(result.output.ends_with("?Out Of Memory  ERROR\n")) << result.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav")));
}

}  // namespace
}  // namespace playqrt
