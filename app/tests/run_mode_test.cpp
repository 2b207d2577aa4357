/*
 * Checks how the number of arguments, and for a single argument its exact text, picks the
 * program's run mode.
 */
#include "app/run_mode.h"

#include <gtest/gtest.h>

namespace playqrt {
namespace {

TEST(SelectRunMode, ByArgumentCount) {
  // Only a lone, exact "/?" gives Usage ("/? " gives Play); two arguments give Batch, and three or
  // more give Browser.
  const struct {
    std::vector<std::string> args;
    RunMode mode;
  } cases[] = {
      {{}, RunMode::Browser},
      {{"/?"}, RunMode::Usage},
      {{"song.qrt"}, RunMode::Play},
      {{"--help"}, RunMode::Play},
      {{"/? "}, RunMode::Play},
      {{"/?", "out.wav"}, RunMode::Batch},
      {{"a.qrt", "a.wav"}, RunMode::Batch},
      {{"a", "b", "c"}, RunMode::Browser},
      {{"/?", "b", "c", "d"}, RunMode::Browser},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectRunMode(c.args), c.mode) << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace playqrt
