// Where outputs go: names made from songs, folders, {name} patterns, and
// the command lines that cannot work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "tools/qrtrender/output_names.h"

namespace qrtrender {
namespace {

// Sets only songs, output and format and leaves every other option at its default, so each case
// varies just the naming inputs.
Options With(std::vector<std::string> songs, std::string output = "",
             std::optional<AudioFormat> format = std::nullopt) {
  Options o;
  o.songs = std::move(songs);
  o.output = std::move(output);
  o.format = format;
  return o;
}

// Keeps plan order, which follows the order the songs were given.
std::vector<std::string> Paths(const OutputPlan& plan) {
  std::vector<std::string> paths;
  for (const auto& out : plan.outputs) paths.push_back(out.path);
  return paths;
}

// Beside each song, the last extension is replaced whatever its case. A name with no extension, or
// one whose only dot leads it, gets the extension appended. With no format given the result is
// WAV.
TEST(OutputNames, NextToEachSongWithTheFormatsExtension) {
  const OutputPlan wav = PlanOutputs(With({"dir/a.qrt", "b.b.qrt", ".hidden", "noext", "/abs/x.QRT"}));
  ASSERT_EQ(wav.error, "");
  EXPECT_EQ(Paths(wav), (std::vector<std::string>{"dir/a.wav", "b.b.wav", ".hidden.wav", "noext.wav", "/abs/x.wav"}));
  EXPECT_EQ(wav.outputs[0].format, AudioFormat::Wav);
  const struct {
    AudioFormat format;
    const char* path;
  } formats[] = {{AudioFormat::Flac, "a.flac"}, {AudioFormat::Vorbis, "a.ogg"}, {AudioFormat::Opus, "a.opus"},
                 {AudioFormat::Mp3, "a.mp3"},   {AudioFormat::Raw, "a.raw"}};
  for (const auto& f : formats) {
    const OutputPlan plan = PlanOutputs(With({"a.qrt"}, "", f.format));
    ASSERT_EQ(plan.outputs.size(), 1u);
    EXPECT_EQ(plan.outputs[0].path, f.path);
    EXPECT_EQ(plan.outputs[0].format, f.format);
  }
}

// A trailing slash makes -o a folder, and only the song's stem goes into it, so "x/a.qrt" loses
// its own folder "x".
TEST(OutputNames, FoldersAndPatterns) {
  const OutputPlan folder = PlanOutputs(With({"x/a.qrt", "b.qrt"}, "out/", AudioFormat::Flac));
  EXPECT_EQ(Paths(folder), (std::vector<std::string>{"out/a.flac", "out/b.flac"}));

  // An existing folder counts as one without the slash.
  playqrt::testing::TempDir dir;
  const OutputPlan existing = PlanOutputs(With({"a.qrt", "b.qrt"}, dir.Path().string()));
  EXPECT_EQ(Paths(existing), (std::vector<std::string>{dir.File("a.wav"), dir.File("b.wav")}));

  // Each {name} is replaced by the song's stem, not its path, and the pattern's extension picks
  // the format.
  const OutputPlan pattern = PlanOutputs(With({"songs/a.qrt", "b.qrt"}, "web/{name}-{name}.opus"));
  ASSERT_EQ(pattern.error, "");
  EXPECT_EQ(Paths(pattern), (std::vector<std::string>{"web/a-a.opus", "web/b-b.opus"}));
  EXPECT_EQ(pattern.outputs[1].format, AudioFormat::Opus);

  // ".MP3" is matched without regard to case.
  const OutputPlan file = PlanOutputs(With({"a.qrt"}, "Song.MP3"));
  ASSERT_EQ(file.outputs.size(), 1u);
  EXPECT_EQ(file.outputs[0].format, AudioFormat::Mp3);
  // --format wins over the extension.
  EXPECT_EQ(PlanOutputs(With({"a.qrt"}, "a.wav", AudioFormat::Raw)).outputs.at(0).format, AudioFormat::Raw);
  // ".oga" counts as Vorbis, like ".ogg".
  EXPECT_EQ(PlanOutputs(With({"a.qrt"}, "a.oga")).outputs.at(0).format, AudioFormat::Vorbis);

  // "-" is standard output and keeps the path "-", with WAV unless a format is given.
  const OutputPlan stdoutWav = PlanOutputs(With({"a.qrt"}, "-"));
  EXPECT_EQ(Paths(stdoutWav), std::vector<std::string>{"-"});
  EXPECT_EQ(stdoutWav.outputs[0].format, AudioFormat::Wav);
  EXPECT_EQ(PlanOutputs(With({"a.qrt"}, "-", AudioFormat::Raw)).outputs.at(0).format, AudioFormat::Raw);
}

// An empty expected string means the plan must succeed. The failures are: two songs with one fixed
// name, standard output with two songs, an unknown or missing extension without --format, and two
// songs whose stems meet in one folder. "a.qrt" and "./a.qrt" are caught as one target. In the
// last case any {name} makes the output a pattern, so the two songs get different names.
TEST(OutputNames, CommandLinesThatCannotWork) {
  const struct {
    Options options;
    const char* expected;
  } cases[] = {
      {With({"a.qrt", "b.qrt"}, "one.wav"), "names one file"},
      {With({"a.qrt", "b.qrt"}, "-"), "one song"},
      {With({"a.qrt"}, "a.xyz"), "--format"},
      {With({"a.qrt"}, "noextension"), "--format"},
      {With({"a.qrt", "b.qrt"}, "{name}.aiff"), "--format"},
      {With({"x/a.qrt", "y/a.qrt"}, "out/"), "x/a.qrt and y/a.qrt would both be written to out/a.wav"},
      {With({"a.qrt", "./a.qrt"}), "would both be written"},
      {With({"a.qrt", "b.qrt"}, "same.flac{name}x", AudioFormat::Flac), ""},  // a pattern, names differ
  };
  for (const auto& c : cases) {
    const OutputPlan plan = PlanOutputs(c.options);
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(plan.error, "") << c.options.output;
    } else {
      EXPECT_NE(plan.error.find(c.expected), std::string::npos) << c.options.output << ": " << plan.error;
    }
  }
}

Options WithStems(std::vector<std::string> songs, std::string output = "",
                  std::optional<AudioFormat> format = std::nullopt) {
  Options o = With(std::move(songs), std::move(output), format);
  o.stems = true;
  return o;
}

// --stems: the mix's name and those of voices 1, 2 and 8, for each way of
// naming outputs.
TEST(OutputNames, StemsBesideTheMix) {
  // Planning gives eight stem paths whatever the song holds, since these songs need not exist.
  // Stems insert ".voiceN" before the extension, or append it when there is none. With {voice},
  // the mix is called "mix" and each voice takes its number.
  const struct {
    Options options;
    std::vector<std::string> expected;  // mix, voice 1, voice 2, voice 8
  } cases[] = {
      {WithStems({"dir/a.qrt"}), {"dir/a.wav", "dir/a.voice1.wav", "dir/a.voice2.wav", "dir/a.voice8.wav"}},
      {WithStems({"x.y/.hidden"}), {"x.y/.hidden.wav", "x.y/.hidden.voice1.wav", "x.y/.hidden.voice2.wav",
                                    "x.y/.hidden.voice8.wav"}},
      {WithStems({"a.qrt"}, "out/", AudioFormat::Flac), {"out/a.flac", "out/a.voice1.flac", "out/a.voice2.flac",
                                                           "out/a.voice8.flac"}},
      {WithStems({"a.qrt"}, "mix.tar.opus"), {"mix.tar.opus", "mix.tar.voice1.opus", "mix.tar.voice2.opus",
                                              "mix.tar.voice8.opus"}},
      // A name without an extension, also where a folder has one.
      {WithStems({"a.qrt"}, "out.d/song", AudioFormat::Raw), {"out.d/song", "out.d/song.voice1", "out.d/song.voice2",
                                                              "out.d/song.voice8"}},
      {WithStems({"s/a.qrt"}, "{name}-{voice}.flac"), {"a-mix.flac", "a-1.flac", "a-2.flac", "a-8.flac"}},
      {WithStems({"a.qrt"}, "stems/{voice}/"), {"stems/mix/a.wav", "stems/1/a.wav", "stems/2/a.wav", "stems/8/a.wav"}},
      {WithStems({"a.qrt"}, "v{voice}/{name}.{voice}.ogg"), {"vmix/a.mix.ogg", "v1/a.1.ogg", "v2/a.2.ogg", "v8/a.8.ogg"}},
      // A song's own name is never taken for a placeholder.
      {WithStems({"{voice}.qrt"}, "out/{voice}/"), {"out/mix/{voice}.wav", "out/1/{voice}.wav", "out/2/{voice}.wav",
                                                    "out/8/{voice}.wav"}},
  };
  for (const auto& c : cases) {
    const OutputPlan plan = PlanOutputs(c.options);
    ASSERT_EQ(plan.error, "") << c.options.output;
    ASSERT_EQ(plan.outputs.size(), 1u);
    const PlannedOutput& out = plan.outputs[0];
    // Eight stems for every case, before any file is read.
    ASSERT_EQ(out.stems.size(), 8u) << c.options.output;
    EXPECT_EQ((std::vector<std::string>{out.path, out.stems[0], out.stems[1], out.stems[7]}), c.expected);
  }
  // A pattern with only {voice} still takes its format from the extension.
  EXPECT_EQ(PlanOutputs(WithStems({"a.qrt"}, "{voice}.opus")).outputs.at(0).format, AudioFormat::Opus);
  EXPECT_TRUE(PlanOutputs(With({"a.qrt"})).outputs.at(0).stems.empty());
}

// Refused here: {voice} without --stems, stems to "-" or /dev/stdout, and two songs sharing one
// {voice}-only name. Also refused: a.qrt's voice-1 stem landing on the mix of "a.voice1.qrt", and
// "out/{voice}/../a.wav", where the mix and every voice lead to the same file. "{name}.wav" works
// for two songs because each stem adds its own ".voiceN".
TEST(OutputNames, StemsThatCannotWork) {
  const struct {
    Options options;
    const char* expected;
  } cases[] = {
      {With({"a.qrt"}, "{name}.{voice}.wav"), "give --stems"},
      {WithStems({"a.qrt"}, "-"), "--stems writes a file for each voice"},
      {WithStems({"a.qrt"}, "/dev/stdout"), "--stems writes a file for each voice"},
      {WithStems({"a.qrt", "b.qrt"}, "{voice}.wav"), "names one file"},
      {WithStems({"a.qrt", "a.voice1.qrt"}), "a.qrt and a.voice1.qrt would both be written to a.voice1.wav"},
      {WithStems({"a.qrt"}, "out/{voice}/../a.wav"), "a.qrt would write two of its files to out/1/../a.wav"},
      {WithStems({"a.qrt", "b.qrt"}, "{name}.wav"), ""},
  };
  for (const auto& c : cases) {
    const OutputPlan plan = PlanOutputs(c.options);
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(plan.error, "") << c.options.output;
    } else {
      EXPECT_NE(plan.error.find(c.expected), std::string::npos) << c.options.output << ": " << plan.error;
    }
  }
}

// Only the part after the last slash counts, and a dot at its start is not an extension. Stripping
// would turn "...qrt" into "..", "..qrt" into "." and "..." into "..", so each of these is kept
// whole.
TEST(OutputNames, SongStem) {
  EXPECT_EQ(SongStem("a/b/c.qrt"), "c");
  EXPECT_EQ(SongStem("c.tar.qrt"), "c.tar");
  EXPECT_EQ(SongStem(".qrt"), ".qrt");
  EXPECT_EQ(SongStem("dir.x/name"), "name");
  // A stem of "." or ".." would lead a pattern out of its folder.
  EXPECT_EQ(SongStem("songs/...qrt"), "...qrt");
  EXPECT_EQ(SongStem("..qrt"), "..qrt");
  EXPECT_EQ(SongStem("..."), "...");
  // The kept stems become folder names inside out/, and neither climbs out of it.
  const OutputPlan dots = PlanOutputs(With({"in/...qrt", "in/..qrt"}, "out/{name}/x.wav"));
  ASSERT_EQ(dots.error, "");
  EXPECT_EQ(Paths(dots), (std::vector<std::string>{"out/...qrt/x.wav", "out/..qrt/x.wav"}));
}

TEST(OutputNames, StandardStreams) {
  // /dev/stdout is standard output by its other name.
  const OutputPlan byName = PlanOutputs(With({"a.qrt"}, "/dev/stdout", AudioFormat::Flac));
  ASSERT_EQ(byName.error, "");
  EXPECT_EQ(Paths(byName), std::vector<std::string>{"-"});
  EXPECT_EQ(byName.outputs[0].format, AudioFormat::Flac);
  EXPECT_EQ(PlanOutputs(With({"a.qrt"}, "/dev/stdout")).outputs.at(0).format, AudioFormat::Wav);
  // A song on a pipe or a device has no folder to write next to.
  // Nor a name in /dev or /proc, even where it leads to a regular file.
  playqrt::testing::TempDir dir;
  // A regular file is opened so that /dev/fd/N and /proc/self/fd/N both name it.
  dir.Write("song.qrt", std::vector<uint8_t>{'T', 'Q', 'V'});
  const int fd = ::open(dir.File("song.qrt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string viaDev = "/dev/fd/" + std::to_string(fd), viaProc = "/proc/self/fd/" + std::to_string(fd);
  // Each of the three names is refused without -o, and an explicit out.wav makes the same song
  // acceptable.
  for (const std::string& song : {std::string("/dev/null"), viaDev, viaProc}) {
    const OutputPlan plan = PlanOutputs(With({song}));
    EXPECT_NE(plan.error.find("give -o FILE"), std::string::npos) << song << ": " << plan.error;
    EXPECT_EQ(PlanOutputs(With({song}, "out.wav")).error, "") << song;
  }
  ::close(fd);
  // By its real path the same file gets the usual name beside it.
  EXPECT_EQ(Paths(PlanOutputs(With({dir.File("song.qrt")}))), std::vector<std::string>{dir.File("song.wav")});
}

}  // namespace
}  // namespace qrtrender
