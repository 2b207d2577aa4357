// The command line: values, ranges and the usage errors that exit with 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/qrtrender/options.h"

namespace qrtrender {
namespace {

ParsedCommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "qrtrender");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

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
  EXPECT_FALSE(o.force || o.quiet || o.json);
}

TEST(Options, EveryOptionInShortAndLongSpelling) {
  const ParsedCommandLine p =
      Parse({"a.qrt", "-o", "out/", "-f", "flac", "-r", "44100", "--repeat", "2", "--fade=1.5", "--length", "30",
             "--mute", "1,3,8", "-j", "2", "--force", "-q", "b.qrt", "--", "-dash.qrt"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(o.songs, (std::vector<std::string>{"a.qrt", "b.qrt", "-dash.qrt"}));  // options and songs mixed
  EXPECT_EQ(o.output, "out/");
  EXPECT_EQ(o.format, AudioFormat::Flac);
  EXPECT_EQ(o.sampleRate, 44100u);
  EXPECT_EQ(o.repeat, 2);
  EXPECT_DOUBLE_EQ(o.fadeSeconds, 1.5);
  EXPECT_DOUBLE_EQ(o.lengthSeconds.value_or(0), 30);
  EXPECT_EQ(o.muteMask, 0x85u);
  EXPECT_EQ(o.jobs, 2u);
  EXPECT_TRUE(o.force && o.quiet);

  const ParsedCommandLine longForms = Parse({"--output=x.ogg", "--format=ogg", "--rate=8000", "--jobs=3",
                                             "--quiet", "--repeat=-1", "--length=1", "a.qrt"});
  ASSERT_EQ(longForms.error, "");
  EXPECT_EQ(longForms.options.format, AudioFormat::Vorbis);
  EXPECT_EQ(longForms.options.sampleRate, 8000u);
  EXPECT_EQ(longForms.options.jobs, 3u);
  EXPECT_EQ(longForms.options.repeat, -1);
}

TEST(Options, InfoJsonHelpVersionAndFormats) {
  EXPECT_EQ(Parse({"--info", "a.qrt"}).options.action, Action::Info);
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
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " " + a;
    const ParsedCommandLine p = Parse(c.args);
    EXPECT_NE(p.error.find(c.expected), std::string::npos) << "args:" << joined << "\nerror: " << p.error;
  }
}

}  // namespace
}  // namespace qrtrender
