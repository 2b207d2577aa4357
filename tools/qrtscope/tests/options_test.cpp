/*
 * Tests the qrtscope command-line parser. Parse turns a list of strings into the argc/argv pair
 * ParseCommandLine takes. The tests cover the defaults, every option, help and version, the error
 * text for bad input, and ParseColor on its own.
 */
#include "tools/qrtscope/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrtscope {
namespace {

ParsedCommandLine Parse(std::vector<std::string> args) {
  // Supplies the program name as argv[0], so the tested arguments start at index 1 as they would
  // from main.
  args.insert(args.begin(), "qrtscope");
  std::vector<char*> argv;
  // argv points into the strings of `args`, which stays alive until Parse returns, after the
  // parser has run.
  for (std::string& arg : args) argv.push_back(arg.data());
  // A terminating null, as in a real argv; argc is args.size(), which does not count it.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(QrtscopeOptions, DefaultsAreFullHdAtSixtyFramesPerSecond) {
  const ParsedCommandLine parsed = Parse({"song.qrt", "out.mp4"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.song, "song.qrt");
  EXPECT_EQ(parsed.options.output, "out.mp4");
  EXPECT_EQ(parsed.options.width, 1920u);
  EXPECT_EQ(parsed.options.height, 1080u);
  EXPECT_EQ(parsed.options.fps, 60u);
  EXPECT_EQ(parsed.options.columns, 0u);
  EXPECT_FALSE(parsed.options.mix);
}

// Mixes separate and '=' values, a colour given without '#' in mixed case, and "1:02" read as 62
// seconds. Voices 2 and 8 set bits 1 and 7 of the mute mask: 0x02 | 0x80 = 0x82.
TEST(QrtscopeOptions, ReadsEveryOption) {
  const ParsedCommandLine parsed =
      Parse({"--size", "640x360", "--fps=30", "--columns", "3", "--mix", "--window", "12.5", "--background", "#102030",
             "--color=FFffFF", "--preset", "ultrafast", "--repeat", "2", "--fade", "1:02", "--length", "90", "--mute",
             "2,8", "--force", "-q", "song.qrt", "out.mp4"});
  ASSERT_EQ(parsed.error, "");
  const Options& o = parsed.options;
  EXPECT_EQ(o.width, 640u);
  EXPECT_EQ(o.height, 360u);
  EXPECT_EQ(o.fps, 30u);
  EXPECT_EQ(o.columns, 3u);
  EXPECT_TRUE(o.mix);
  EXPECT_DOUBLE_EQ(o.windowMs, 12.5);
  // Each pair of hex digits becomes a channel from 0 to 1: 0x10 gives 16 / 255.
  EXPECT_DOUBLE_EQ(o.background.red, 0x10 / 255.0);
  EXPECT_DOUBLE_EQ(o.background.green, 0x20 / 255.0);
  EXPECT_DOUBLE_EQ(o.background.blue, 0x30 / 255.0);
  EXPECT_DOUBLE_EQ(o.trace.green, 1.0);
  EXPECT_EQ(o.preset, "ultrafast");
  EXPECT_EQ(o.repeat, 2);
  EXPECT_DOUBLE_EQ(o.fadeSeconds, 62);
  ASSERT_TRUE(o.lengthSeconds.has_value());
  EXPECT_DOUBLE_EQ(*o.lengthSeconds, 90);
  EXPECT_EQ(o.muteMask, 0x82u);
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(o.quiet);
}

// The action is set even though neither a song nor a video file is given.
TEST(QrtscopeOptions, HelpAndVersionNeedNoFiles) {
  EXPECT_EQ(Parse({"--help"}).options.action, Action::Help);
  EXPECT_EQ(Parse({"-V"}).options.action, Action::Version);
}

TEST(QrtscopeOptions, UsageErrorsNameTheProblem) {
  // Each row pairs arguments with the start of the expected error. For example, 0.01 s at 50 fps
  // is shorter than one 0.02 s frame, and 641x360, 8x8, 7682x4320 and a leading '+' are all
  // refused while 640x360 is accepted.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "no song given"},
      {{"song.qrt"}, "no video file given"},
      {{"a.qrt", "b.mp4", "c.mp4"}, "one song and one video file, not 3 files"},
      {{"--size", "641x360", "s", "o"}, "--size takes"},
      {{"--size", "640x", "s", "o"}, "--size takes"},
      {{"--size", "8x8", "s", "o"}, "--size takes"},
      {{"--size", "7682x4320", "s", "o"}, "--size takes"},
      {{"--size", "+640x360", "s", "o"}, "--size takes"},
      {{"--fps", "0", "s", "o"}, "--fps takes 1 to 240"},
      {{"--fps", "241", "s", "o"}, "--fps takes 1 to 240"},
      {{"--columns", "9", "s", "o"}, "--columns takes 1 to 8"},
      {{"--window", "0.5", "s", "o"}, "--window takes"},
      {{"--color", "#12345", "s", "o"}, "--color takes a colour"},
      {{"--background", "#12345G", "s", "o"}, "--background takes a colour"},
      {{"--preset", "quick", "s", "o"}, "--preset takes one of"},
      {{"--mute", "0", "s", "o"}, "--mute takes voice numbers from 1 to 8"},
      {{"--mute", "1,", "s", "o"}, "--mute takes voice numbers from 1 to 8"},
      {{"--repeat", "-1", "s", "o"}, "--repeat -1 loops for ever; give --length too"},
      {{"--length", "0.01", "--fps", "50", "s", "o"}, "--length is shorter than one video frame"},
      {{"--fps"}, "option --fps needs a value"},
      {{"--sharpness", "s", "o"}, "unknown option --sharpness"},
      {{"s", ""}, "the video file's name is empty"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    // rfind(c.error, 0) is 0 only when the error begins with the expected text, so the messages
    // may go on past it.
    EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << "got '" << parsed.error << "' for " << testing::PrintToString(c.args);
  }
}

// Empty text, a bare '#' and a doubled '#' are refused. A sum of 3.0 means all three channels of
// "#ffFFff" reached 1.
TEST(QrtscopeOptions, ColoursTakeSixHexDigits) {
  EXPECT_FALSE(ParseColor("").has_value());
  EXPECT_FALSE(ParseColor("#").has_value());
  EXPECT_FALSE(ParseColor("##123456").has_value());
  const std::optional<Color> white = ParseColor("#ffFFff");
  ASSERT_TRUE(white.has_value());
  EXPECT_DOUBLE_EQ(white->red + white->green + white->blue, 3.0);
}

}  // namespace
}  // namespace qrtscope
