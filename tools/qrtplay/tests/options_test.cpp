/*
 * Tests ParseCommandLine through a helper that adds the program's name as argv[0]. The tests cover
 * options and songs mixed in any order, the exact message for each refused value, the two time
 * forms, and help or version ending the parse early.
 */
#include "tools/qrtplay/options.h"

#include <gtest/gtest.h>

namespace qrtplay {
namespace {

// `args` is a copy that outlives the call, so the char pointers taken from its strings stay valid
// while ParseCommandLine reads them.
ParsedCommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "qrtplay");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(QrtplayOptions, ReadsEveryOptionInAnyOrder) {
  // "-odd.qrt" comes after "--", so it is read as a song and not as -o with the value "dd.qrt".
  const ParsedCommandLine parsed = Parse({"a.qrt", "-r", "--shuffle", "--seed=18446744073709551", "--repeat", "3",
                                          "--fade", "2.5", "--length=90", "box", "-o", "-", "--driver", "dummy",
                                          "--paused", "-q", "--", "-odd.qrt"});
  ASSERT_EQ(parsed.error, "");
  const Options& o = parsed.options;
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.qrt", "box", "-odd.qrt"}));
  EXPECT_TRUE(o.recursive && o.shuffle && o.paused && o.quiet);
  EXPECT_EQ(o.seed, 18446744073709551u);
  EXPECT_EQ(o.repeat, 3);
  EXPECT_EQ(o.fadeSeconds, 2.5);
  EXPECT_EQ(o.lengthSeconds, 90.0);
  EXPECT_EQ(o.output, "-");
  EXPECT_EQ(o.driver, "dummy");
  EXPECT_EQ(Parse({"--loop", "a"}).options.repeat, -1);
  EXPECT_EQ(Parse({"--repeat", "-1", "a"}).options.repeat, -1);
  // Without --seed the optional stays empty, and Run then seeds from the clock.
  EXPECT_FALSE(Parse({"a"}).options.seed);
}

TEST(QrtplayOptions, RefusesWhatCannotBeMeant) {
  // The limit is 864000 seconds, which "14400:01" passes by one second; ":60" is refused because
  // the seconds part must be below 60.
  const std::string kLengthError = "--length takes a time above 0 and up to 864000 seconds, such as 90, 2.5 or 1:30";
  // Zero is accepted for --fade, but ".5" is refused because a digit must come before the point.
  const std::string kFadeError = "--fade takes a time from 0 up, such as 5 or 0:02.5";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "no song or folder given"},
      {{"--length", "0", "a"}, kLengthError},
      {{"--length", "864001", "a"}, kLengthError},
      {{"--length", "14400:01", "a"}, kLengthError},
      {{"--length", "nan", "a"}, kLengthError},
      {{"--length", "1e2", "a"}, kLengthError},
      {{"--length", "1:60", "a"}, kLengthError},
      {{"--length", " 90", "a"}, kLengthError},
      {{"--fade", "1s", "a"}, kFadeError},
      {{"--fade", "-1", "a"}, kFadeError},
      {{"--fade", ".5", "a"}, kFadeError},
      {{"--repeat", "+1", "a"}, "--repeat takes a count from 0 up, or -1 for endless"},
      {{"--repeat", "-2", "a"}, "--repeat takes a count from 0 up, or -1 for endless"},
      {{"--repeat", "2147483648", "a"}, "--repeat takes a count from 0 up, or -1 for endless"},
      {{"--seed", "-1", "a"}, "--seed takes a whole number from 0 up"},
      {{"--seed", "9223372036854775808", "a"}, "--seed takes a whole number from 0 up"},
      {{"-o", "", "a"}, "-o needs a WAV file or -"},
      {{"a", "--driver"}, "option --driver needs a value"},
      {{"-x", "a"}, "unknown option -x"},
      {{"--shuffel", "a"}, "unknown option --shuffel"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.args).error, c.error) << ::testing::PrintToString(c.args);
  // Only part of this message is checked, since it is long and explains the alternative.
  EXPECT_NE(Parse({"--device", "hw:1", "a"}).error.find("SDL 1.2 plays on its driver's default device"),
            std::string::npos);
}

// --length and --fade take qrtrender's time forms: seconds, or minutes and
// seconds.
TEST(QrtplayOptions, TimesInSecondsOrMinutes) {
  const struct {
    const char* value;
    double seconds;
  } cases[] = {{"90", 90}, {"2.5", 2.5}, {"1:30", 90}, {"1:30.25", 90.25}, {"0:00.5", 0.5}, {"14400:00", 864000}};
  for (const auto& c : cases) {
    // The same text goes to both options, so both parsers must accept each form.
    const ParsedCommandLine parsed = Parse({"--length", c.value, "--fade", c.value, "a"});
    ASSERT_EQ(parsed.error, "") << c.value;
    EXPECT_EQ(parsed.options.lengthSeconds, c.seconds) << c.value;
    EXPECT_EQ(parsed.options.fadeSeconds, c.seconds) << c.value;
  }
  // 9223372036854775807 is LONG_MAX, the largest seed accepted.
  EXPECT_EQ(Parse({"--seed", "9223372036854775807", "a"}).options.seed, 9223372036854775807u);
}

TEST(QrtplayOptions, HelpAndVersionWinOverEverythingAfter) {
  // "--bogus" is never reached, because the parser returns as soon as it sees --help.
  EXPECT_EQ(Parse({"--help", "--bogus"}).options.action, Action::Help);
  EXPECT_EQ(Parse({"-V"}).options.action, Action::Version);
}

}  // namespace
}  // namespace qrtplay
