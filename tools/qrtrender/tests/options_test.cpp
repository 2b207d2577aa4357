// The command line: values, ranges and the usage errors that exit with 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/qrtrender/options.h"

namespace qrtrender {
namespace {

// Builds an argv the way main receives it: program name first, a pointer into each string of the
// by-value copy, then a trailing null that argc does not count. The program name is inserted
// before any pointer is taken, because inserting can move the strings and leave earlier pointers
// dangling.
ParsedCommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "qrtrender");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

// An unset format and an empty output leave the choice to output planning, which then picks WAV or
// reads the extension of the -o name, as the output-name tests show.
TEST(Options, DefaultsForABareSong) {
  const ParsedCommandLine p = Parse({"a.qrt"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(o.action, Action::Render);
  EXPECT_EQ(o.songs, std::vector<std::string>{"a.qrt"});
  EXPECT_EQ(o.output, "");
  EXPECT_FALSE(o.format.has_value());
  EXPECT_EQ(o.sampleRate, 48000u);
  EXPECT_EQ(o.repeat, 0);
  EXPECT_EQ(o.fadeSeconds, 0);
  EXPECT_FALSE(o.lengthSeconds.has_value());
  EXPECT_EQ(o.muteMask, 0u);
  EXPECT_EQ(o.jobs, 0u);
  EXPECT_FALSE(o.force || o.quiet || o.json || o.stems);
}

// Songs come before, between and after options, and the "--" makes the dash-led name after it a
// song rather than an option.
TEST(Options, EveryOptionInShortAndLongSpelling) {
  const ParsedCommandLine p =
      Parse({"a.qrt", "-o", "out/", "-f", "flac", "-r", "44100", "--repeat", "2", "--fade=1.5", "--length", "30",
             "--mute", "1,3,8", "--stems", "-j", "2", "--force", "-q", "b.qrt", "--", "-dash.qrt"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(o.songs, (std::vector<std::string>{"a.qrt", "b.qrt", "-dash.qrt"}));  // options and songs mixed
  EXPECT_EQ(o.output, "out/");
  EXPECT_EQ(o.format, AudioFormat::Flac);
  EXPECT_EQ(o.sampleRate, 44100u);
  EXPECT_EQ(o.repeat, 2);
  EXPECT_DOUBLE_EQ(o.fadeSeconds, 1.5);
  EXPECT_DOUBLE_EQ(o.lengthSeconds.value_or(0), 30);
  // Voices are numbered from 1 and each sets one bit: 1 gives 0x01, 3 gives 0x04 and 8 gives 0x80,
  // so together 0x85.
  EXPECT_EQ(o.muteMask, 0x85u);
  EXPECT_EQ(o.jobs, 2u);
  EXPECT_TRUE(o.force && o.quiet && o.stems);

  // Only the --name=value spellings here; --repeat=-1 passes because --length=1 comes with it, and
  // without a length the parser names --length instead.
  const ParsedCommandLine longForms = Parse({"--output=x.ogg", "--format=ogg", "--rate=8000", "--jobs=3",
                                             "--quiet", "--repeat=-1", "--length=1", "a.qrt"});
  ASSERT_EQ(longForms.error, "");
  // The spelling "ogg" selects the Vorbis format.
  EXPECT_EQ(longForms.options.format, AudioFormat::Vorbis);
  EXPECT_EQ(longForms.options.sampleRate, 8000u);
  EXPECT_EQ(longForms.options.jobs, 3u);
  EXPECT_EQ(longForms.options.repeat, -1);
}

TEST(Options, InfoJsonHelpVersionAndFormats) {
  EXPECT_EQ(Parse({"--info", "a.qrt"}).options.action, Action::Info);
  // --json alone switches the action to Info as well as setting the json flag.
  const ParsedCommandLine json = Parse({"--json", "a.qrt", "b.qrt"});
  EXPECT_EQ(json.options.action, Action::Info);
  EXPECT_TRUE(json.options.json);
  // Help and version need no song and take no notice of the rest.
  EXPECT_EQ(Parse({"a.qrt", "--help", "--bogus"}).options.action, Action::Help);
  EXPECT_EQ(Parse({"-h"}).options.action, Action::Help);
  EXPECT_EQ(Parse({"-V"}).options.action, Action::Version);
  EXPECT_EQ(Parse({"--version", "a.qrt"}).options.action, Action::Version);
  const ParsedCommandLine formats = Parse({"--formats"});
  EXPECT_EQ(formats.error, "");
  EXPECT_EQ(formats.options.action, Action::ListFormats);
}

// Each case checks only that the expected piece appears somewhere in the message. Limits shown by
// the cases: rate from 8000 to 65535, repeat from -1 up, voices 1 to 8 with no empty items,
// positive fade and length, and length at least one sample frame. For example, 0.00001 s at 48000
// Hz is 0.48 frames and 0.00006 s at 8000 Hz is also 0.48 frames, so both round to none.
TEST(Options, UsageErrorsNameWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* expected;  // part of the message
  } cases[] = {
      {{}, "no song"},
      {{"-q"}, "no song"},
      {{"--rate", "7999", "a.qrt"}, "--rate"},
      {{"--rate", "65536", "a.qrt"}, "--rate"},
      {{"--rate", "44k", "a.qrt"}, "--rate"},
      {{"--repeat", "-2", "a.qrt"}, "--repeat"},
      {{"--repeat", "1x", "a.qrt"}, "--repeat"},
      {{"--repeat", "99999999999", "a.qrt"}, "--repeat"},
      {{"--repeat", "-1", "a.qrt"}, "--length"},
      {{"--mute", "0", "a.qrt"}, "--mute"},
      {{"--mute", "9", "a.qrt"}, "--mute"},
      {{"--mute", "1,,2", "a.qrt"}, "--mute"},
      {{"--mute", "1,", "a.qrt"}, "--mute"},
      {{"--mute=", "a.qrt"}, "--mute"},
      {{"--fade", "-1", "a.qrt"}, "--fade"},
      {{"--fade", "inf", "a.qrt"}, "--fade"},
      {{"--length", "0", "a.qrt"}, "--length"},
      {{"--length", "nan", "a.qrt"}, "--length"},
      {{"--length", "864001", "a.qrt"}, "--length"},
      {{"--length", "0.00001", "a.qrt"}, "shorter than one sample frame"},  // rounds to none
      {{"--rate", "8000", "--length", "0.00006", "a.qrt"}, "shorter than one sample frame"},
      {{"--start", "-1", "a.qrt"}, "--start"},
      {{"--quality", "1.01", "a.qrt"}, "--quality"},
      {{"--quality", "-0", "a.qrt"}, "--quality"},
      {{"--compression", "9", "a.qrt"}, "--compression"},
      {{"--compression", "-1", "a.qrt"}, "--compression"},
      {{"-j", "0", "a.qrt"}, "-j"},
      {{"-j", "two", "a.qrt"}, "-j"},
      {{"--format", "aiff", "a.qrt"}, "aiff"},
      {{"-o", "", "a.qrt"}, "-o"},
      {{"--info", "-o", "x.wav", "a.qrt"}, "-o"},
      {{"--bogus", "a.qrt"}, "unknown option --bogus"},
      {{"--bogus=1", "a.qrt"}, "unknown option --bogus"},
      {{"-qx", "a.qrt"}, "unknown option -x"},
      {{"a.qrt", "-o"}, "option -o needs a value"},
      {{"a.qrt", "--rate"}, "option --rate needs a value"},
  };
  // The joined arguments appear only in the failure message, to show which case went wrong.
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " " + a;
    const ParsedCommandLine p = Parse(c.args);
    EXPECT_NE(p.error.find(c.expected), std::string::npos) << "args:" << joined << "\nerror: " << p.error;
  }
}

// Numbers in the documented forms only: what strtol and strtod would also
// take (signs, spaces, hexadecimal, exponents, inf) is refused, so that a
// typo never turns into a surprising value.
TEST(Options, NumbersTakeTheDocumentedFormsOnly) {
  // Times are plain seconds or M:SS, and seconds must be below 60. So "1:30" is 1×60+30 = 90 and
  // "1:30.25" is 90.25, while minutes have no cap: "100:00" is 6000. Leading zeros are accepted,
  // as "065535" shows, but no sign, space, exponent or bare leading or trailing point is.
  const struct {
    const char* option;
    const char* value;
    bool accepted;
    double expected;  // when accepted
  } cases[] = {
      {"--rate", "8000", true, 8000},
      {"--rate", "065535", true, 65535},
      {"--rate", " 8000", false, 0},
      {"--rate", "8000 ", false, 0},
      {"--rate", "+8000", false, 0},
      {"--rate", "0x1f40", false, 0},
      {"--rate", "8e3", false, 0},
      {"--rate", "8000.0", false, 0},
      {"--repeat", "-1", true, -1},
      {"--repeat", "3", true, 3},
      {"--repeat", "+3", false, 0},
      {"--repeat", "--1", false, 0},
      {"--repeat", "-", false, 0},
      {"-j", "2", true, 2},
      {"-j", "\t2", false, 0},
      {"--compression", "0", true, 0},
      {"--compression", "8", true, 8},
      {"--length", "90", true, 90},
      {"--length", "2.5", true, 2.5},
      {"--length", "1:30", true, 90},
      {"--length", "1:30.25", true, 90.25},
      {"--length", "0:00.5", true, 0.5},
      {"--length", "100:00", true, 6000},
      {"--length", "1e-9", false, 0},
      {"--length", "1e2", false, 0},
      {"--length", "0x10", false, 0},
      {"--length", " 10", false, 0},
      {"--length", "+10", false, 0},
      {"--length", ".5", false, 0},
      {"--length", "5.", false, 0},
      {"--length", "inf", false, 0},
      {"--length", "nan", false, 0},
      {"--length", "1:60", false, 0},
      {"--length", "1:", false, 0},
      {"--length", ":30", false, 0},
      {"--length", "1:2:3", false, 0},
      {"--length", "1,5", false, 0},
      {"--fade", "0", true, 0},
      {"--fade", "0:02.5", true, 2.5},
      {"--fade", "-1", false, 0},
      {"--start", "0", true, 0},
      {"--start", "1:08.58", true, 68.58},
      {"--start", "2e1", false, 0},
      {"--quality", "0", true, 0},
      {"--quality", "0.25", true, 0.25},
      {"--quality", "1", true, 1},
      {"--quality", "1.0", true, 1},
      {"--quality", ".5", false, 0},
      {"--quality", "5e-1", false, 0},
  };
  for (const auto& c : cases) {
    // A length beside every other option, since --repeat -1 needs one.
    const bool length = std::string(c.option) == "--length";
    const ParsedCommandLine p =
        length ? Parse({c.option, c.value, "a.qrt"}) : Parse({c.option, c.value, "--length", "10", "a.qrt"});
    const std::string label = std::string(c.option) + " '" + c.value + "'";
    if (!c.accepted) {
      // A refused value must produce an error that names the option it came with.
      EXPECT_NE(p.error.find(c.option), std::string::npos) << label << ": " << p.error;
      continue;
    }
    ASSERT_EQ(p.error, "") << label;
    const Options& o = p.options;
    const std::string option = c.option;
    // Reads the field the option sets. Any option not listed falls through to quality. An absent
    // optional reads as -1, which no accepted case expects, so an unset field fails the
    // comparison.
    const double got = option == "--rate"          ? o.sampleRate
                       : option == "--repeat"      ? o.repeat
                       : option == "-j"            ? o.jobs
                       : option == "--compression" ? o.compression.value_or(-1)
                       : option == "--length"      ? o.lengthSeconds.value_or(-1)
                       : option == "--fade"        ? o.fadeSeconds
                       : option == "--start"       ? o.startSeconds
                                                   : o.quality.value_or(-1);
    EXPECT_DOUBLE_EQ(got, c.expected) << label;
  }
}

}  // namespace
}  // namespace qrtrender
