// The Windows zip, unpacked as a user unpacks it, run under Wine next to the
// Linux build: the same songs give the same bytes, the same refusals the same
// lines and exit codes, and the library's DLL serves a C client built with
// mingw-w64 from the zip's header and import library alone. Each test has a
// Wine prefix of its own, made before its first program runs, so Wine's
// set-up messages never mix with a program's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "song/tests/song_bytes.h"
#include "song/tests/stream_builder.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "tools/cli/tests/test_songs.h"

namespace {

namespace fs = std::filesystem;
using playqrt::testing::ProcessOptions;
using playqrt::testing::ProcessResult;
using playqrt::testing::RunProcess;
using playqrt::testing::RunShell;
using playqrt::testing::ShellQuote;
using playqrt::testing::SongBytes;
using playqrt::testing::TempDir;
using qrtcli::testing::LibraryRender;
using qrtcli::testing::ReadBytes;
using qrtcli::testing::RenderWithLibrary;
using qrtcli::testing::Samples;
using qrtcli::testing::SongFileBytes;

// Windows ends console lines with CR LF; the text before them is what counts.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

class UnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult unzip = RunProcess("unzip", {"-q", WINDOWS_ZIP, "-d", zipDir.Path().string()});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    const std::vector<std::string> top = zipDir.Names();
    ASSERT_EQ(top.size(), 1u) << "the zip holds one folder";
    programs = zipDir.Path() / top.front();
    const ProcessResult boot = Wine("wineboot", {"--init"});
    ASSERT_EQ(boot.exitCode, 0) << boot.output;
  }

  void TearDown() override { RunProcess("wineserver", {"-k"}, WineOptions()); }

  ProcessOptions WineOptions() const {
    ProcessOptions options;
    options.workingDirectory = work.Path().string();
    options.separateErrorOutput = true;
    options.environment = {{"WINEPREFIX", winePrefix.Path().string()},
                           {"WINEDEBUG", "-all"},
                           // No sound card: Wine's ALSA and PulseAudio drivers
                           // would complain on every run. No .NET or HTML
                           // engine to install into a new prefix either.
                           {"WINEDLLOVERRIDES", "winealsa.drv,winepulse.drv=d;mscoree,mshtml="}};
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeout = std::chrono::minutes(5);
    return options;
  }

  ProcessResult Wine(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess("wine", all, WineOptions());
  }

  // A program of the zip, under Wine, in the test's working folder.
  ProcessResult Windows(const std::string& exe, const std::vector<std::string>& args) const {
    return Wine((programs / exe).string(), args);
  }

  // The Linux build's program, in the same folder with the same arguments.
  ProcessResult Linux(const std::vector<std::string>& args) const {
    ProcessOptions options;
    options.workingDirectory = work.Path().string();
    options.separateErrorOutput = true;
    return RunProcess(PLAYQRT_BINARY, args, options);
  }

  // Records `song` (a name in the working folder) with both builds and
  // expects the same console lines and the same WAV bytes.
  void ExpectSameRecording(const std::string& song, const std::string& what) {
    const ProcessResult linux = Linux({song, "linux.wav"});
    ASSERT_EQ(linux.exitCode, 0) << what << ": " << linux.output << linux.errorOutput;
    const ProcessResult windows = Windows("playqrt.exe", {song, "windows.wav"});
    ASSERT_EQ(windows.exitCode, 0) << what << ": " << windows.output << windows.errorOutput;
    EXPECT_EQ(WithoutCarriageReturns(windows.output), "Recording " + song + " to windows.wav\nRecording Done\n")
        << what;
    EXPECT_EQ(windows.errorOutput, "") << what;
    const std::vector<uint8_t> a = work.Read("linux.wav"), b = work.Read("windows.wav");
    EXPECT_GT(a.size(), 44u) << what;
    EXPECT_TRUE(a == b) << what << ": the WAV files differ (" << a.size() << " and " << b.size() << " bytes)";
  }

  TempDir zipDir, winePrefix, work;
  fs::path programs;
};

TEST_F(UnderWine, ExampleSongsRecordToTheLinuxBuildsBytes) {
  int songs = 0;
  for (const auto& entry : fs::directory_iterator(PLAYQRT_SOURCE_DIR "/examples/songs")) {
    if (entry.path().extension() != ".qrt") continue;
    fs::copy_file(entry.path(), work.Path() / entry.path().filename());
    ExpectSameRecording(entry.path().filename().string(), entry.path().filename().string());
    ++songs;
  }
  EXPECT_GE(songs, 4);
}

// Songs of every shape the loader knows: one to eight voices, both frame
// layouts, both magics, other frame rates, a loop, an info text, packed.
TEST_F(UnderWine, GeneratedSongsRecordToTheLinuxBuildsBytes) {
  struct Case {
    const char* name;
    int voices;
    bool interleaved;
    const char* magic;
    uint16_t frameRate;
    uint32_t loopFrame;
    bool packed;
  };
  const Case cases[] = {
      {"one voice", 1, true, "TQV", 50, 0, false},
      {"three voices, frame after frame", 3, false, "CQV", 50, 0, false},
      {"eight voices at 60 Hz with a loop", 8, true, "CQV", 60, 40, false},
      {"five voices at 1000 Hz", 5, true, "TQV", 1000, 0, false},
      {"eight voices at 7 Hz", 8, false, "CQV", 7, 3, false},
      {"packed, four voices", 4, true, "CQV", 50, 0, true},
  };
  for (const Case& c : cases) {
    qrtcli::testing::SongFields fields = qrtcli::testing::LivelySong(c.voices, 150, 17u + c.voices);
    fields.interleaved = c.interleaved;
    fields.magic = c.magic;
    fields.frameRate = c.frameRate;
    fields.loopFrame = c.loopFrame;
    fields.info = "generated: \x01\xb0\xdb";
    std::vector<uint8_t> bytes = SongFileBytes(fields);
    if (c.packed) {
      SongBytes s;
      s.magic = c.magic;
      s.flags = static_cast<uint8_t>((c.interleaved ? 0x50 : 0x40) | c.voices);
      s.frameRate = c.frameRate;
      s.info = fields.info;
      s.unpackedSize = static_cast<uint32_t>(fields.frameData.size());
      s.frameData = playqrt::testing::PackAsLiterals(fields.frameData);
      bytes = s.Build();
    }
    work.Write("song.qrt", bytes);
    ExpectSameRecording("song.qrt", c.name);
  }
}

// Every refusal of the loader, and the file errors: the same lines (CR LF
// aside) and exit codes, and no file left behind by either build.
TEST_F(UnderWine, RejectedSongsGiveTheLinuxBuildsLinesAndExitCodes) {
  SongBytes good;
  good.frameData.assign(12, 1);
  auto with = [&](auto change) {
    SongBytes s = good;
    change(s);
    return s.Build();
  };
  SongBytes brokenStream = good;
  brokenStream.flags |= 0x40;
  brokenStream.unpackedSize = static_cast<uint32_t>(good.frameData.size());
  brokenStream.frameData = playqrt::testing::PackAsLiterals(good.frameData);
  brokenStream.frameData.resize(brokenStream.frameData.size() - 2);
  const struct {
    const char* name;
    std::vector<uint8_t> song;
  } cases[] = {
      {"bad magic", with([](SongBytes& s) { s.magic = "XQV"; })},
      {"packed without size", with([](SongBytes& s) { s.flags |= 0x40; })},
      {"broken stream", brokenStream.Build()},
      {"no voices", with([](SongBytes& s) { s.flags = 0x10; })},
      {"nine voices", with([](SongBytes& s) { s.flags = 0x19; })},
      {"no whole frame", with([](SongBytes& s) { s.flags = 0x13; })},
      {"frame rate 0", with([](SongBytes& s) { s.frameRate = 0; })},
      {"frame rate above the program's rate", with([](SongBytes& s) { s.frameRate = 48001; })},
      {"empty file", {}},
      {"header only", with([](SongBytes& s) { s.frameData.clear(); })},
  };
  for (const auto& c : cases) {
    work.Write("song.qrt", c.song);
    const ProcessResult linux = Linux({"song.qrt", "out.wav"});
    const ProcessResult windows = Windows("playqrt.exe", {"song.qrt", "out.wav"});
    EXPECT_NE(linux.exitCode, 0) << c.name;
    EXPECT_EQ(windows.exitCode, linux.exitCode) << c.name;
    EXPECT_EQ(WithoutCarriageReturns(windows.output), linux.output) << c.name;
    EXPECT_EQ(WithoutCarriageReturns(windows.errorOutput), linux.errorOutput) << c.name;
    EXPECT_EQ(work.Names(), std::vector<std::string>{"song.qrt"}) << c.name;
  }

  // File errors: the number in the line and the exit code are the same;
  // the reason after it is the system's own wording.
  work.Write("song.qrt", good.Build());
  fs::create_directory(work.Path() / "folder");
  const struct {
    const char* name;
    std::vector<std::string> args;
  } fileCases[] = {
      {"missing song", {"missing.qrt", "out.wav"}},
      {"folder of the WAV file missing", {"song.qrt", "no-such-folder/out.wav"}},
      {"WAV path is a folder", {"song.qrt", "folder"}},
      {"the song as its own target", {"song.qrt", "song.qrt"}},
  };
  for (const auto& c : fileCases) {
    const ProcessResult linux = Linux(c.args);
    const ProcessResult windows = Windows("playqrt.exe", c.args);
    EXPECT_NE(linux.exitCode, 0) << c.name;
    EXPECT_EQ(windows.exitCode, linux.exitCode) << c.name << ": " << windows.output;
    const std::string expected = linux.output.substr(0, linux.output.find(':'));
    EXPECT_EQ(WithoutCarriageReturns(windows.output).substr(0, expected.size()), expected) << c.name;
    EXPECT_EQ(work.Names(), (std::vector<std::string>{"folder", "song.qrt"})) << c.name;
  }
}

// qrtrender.exe's FLAC decodes, with Linux's flac, to the library's samples;
// WAV and FLAC are both in its list of formats.
TEST_F(UnderWine, QrtrenderFlacDecodesToTheLibrarysSamples) {
  const ProcessResult formats = Windows("qrtrender.exe", {"--formats"});
  ASSERT_EQ(formats.exitCode, 0) << formats.errorOutput;
  const std::string list = "\n" + WithoutCarriageReturns(formats.output);
  EXPECT_NE(list.find("\nwav\n"), std::string::npos) << list;
  EXPECT_NE(list.find("\nflac\n"), std::string::npos) << list;

  const std::vector<uint8_t> song = SongFileBytes(qrtcli::testing::LivelySong(6, 120, 99));
  work.Write("song.qrt", song);
  for (const unsigned rate : {48000u, 44100u}) {
    const ProcessResult render =
        Windows("qrtrender.exe", {"-q", "--force", "--rate", std::to_string(rate), "-o", "out.flac", "song.qrt"});
    ASSERT_EQ(render.exitCode, 0) << render.output << render.errorOutput;
    const ProcessResult decoded =
        RunShell("flac -d -s -c --force-raw-format --endian=little --sign=signed " +
                 ShellQuote(work.File("out.flac")));
    ASSERT_EQ(decoded.exitCode, 0) << decoded.errorOutput;
    LibraryRender how;
    how.sampleRate = rate;
    const std::vector<int16_t> expected = RenderWithLibrary(song, how);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(Samples(decoded.output) == expected) << rate << " Hz: " << decoded.output.size() / 2 << " samples, "
                                                     << expected.size() << " expected";
  }
}

// A C client built with mingw-w64 from the zip's header and import library
// alone renders exactly what the Linux library renders; the DLL exports
// exactly the functions the Linux library exports.
TEST_F(UnderWine, CClientBuiltFromTheZipRendersLikeTheLinuxLibrary) {
  const ProcessResult exports = RunShell(
      "x86_64-w64-mingw32-objdump -p " + ShellQuote((programs / "playqrt.dll").string()) +
      " | awk '/^\\[Ordinal\\/Name Pointer\\] Table/{on=1; next} on && NF==0 {on=0} on {print $NF}' | sort");
  const ProcessResult linuxExports =
      RunShell("nm -D --defined-only " + ShellQuote(PLAYQRT_LIBRARY) + " | awk '{print $3}' | sort");
  ASSERT_EQ(exports.exitCode, 0);
  EXPECT_NE(exports.output.find("qrt_render\n"), std::string::npos) << exports.output;
  EXPECT_EQ(exports.output, linuxExports.output);

  const std::string client = (programs / "render_song.exe").string();
  const ProcessResult build = RunProcess(
      "x86_64-w64-mingw32-gcc",
      {"-std=c99", "-Wall", "-Werror", "-o", client, PLAYQRT_SOURCE_DIR "/lib/tests/render_song.c",
       "-I" + (programs / "include").string(), "-L" + (programs / "lib").string(), "-lplayqrt"});
  ASSERT_EQ(build.exitCode, 0) << build.output;

  const std::vector<uint8_t> song = ReadBytes(PLAYQRT_SOURCE_DIR "/examples/songs/ode_to_joy.qrt");
  work.Write("song.qrt", song);
  for (const auto& [rate, repeat] : {std::pair{48000u, 0}, std::pair{44100u, 1}}) {
    const ProcessResult run = Windows("render_song.exe", {"song.qrt", std::to_string(rate), std::to_string(repeat), "out.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_NE(run.output.find("frames="), std::string::npos) << run.output;
    LibraryRender how;
    how.sampleRate = rate;
    how.repeat = repeat;
    const std::vector<int16_t> expected = RenderWithLibrary(song, how);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(Samples(work.Read("out.raw")) == expected) << rate << " Hz, repeat " << repeat;
  }
}

}  // namespace
