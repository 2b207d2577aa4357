// Whole-program tests of the console modes: the real binary as a child.
#include <gtest/gtest.h>

#include "app/console_text.h"
#include "testsupport/process.h"

namespace playqrt {
namespace {

using testing::RunProcess;

TEST(ProgramCli, UsagePrintsBannerAndSyntaxLine) {
  auto result = RunProcess(PLAYQRT_BINARY, {"/?"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Cp437ToUtf8(BannerText()) + "\nSyntax: PlayQRT <file.qrt> <wavefile.wav>\n");
}

}  // namespace
}  // namespace playqrt
