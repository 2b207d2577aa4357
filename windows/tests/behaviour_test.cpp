// How the zip's playqrt.exe behaves where Windows differs, under Wine with
// no display: Unicode names on the command line, the output targets in their
// Windows form (NUL, CON, a song, a read-only file, a folder), the console
// lines' bytes in a pipe and on a terminal, and Ctrl+C during a recording.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "songwriter/song_writer.h"
#include "testsupport/child_process.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using playqrt::testing::ProcessOptions;
using playqrt::testing::ProcessResult;
using playqrt::testing::RunProcess;
using playqrt::testing::TempDir;

const std::string Song = "ode_to_joy.qrt";
// The banner's fading blocks (full, dark, medium and light shade) in UTF-8.
const std::string BlocksInUtf8 = "\xE2\x96\x88\xE2\x96\x93\xE2\x96\x93\xE2\x96\x93\xE2\x96\x92\xE2\x96\x92\xE2\x96\x91";

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

class Behaviour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zip_ = std::make_unique<TempDir>();
    prefix_ = std::make_unique<TempDir>();
    const ProcessResult unzip = RunProcess("/usr/bin/unzip", {"-q", WINDOWS_ZIP, "-d", zip_->Path().string()});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    ASSERT_EQ(zip_->Names().size(), 1u);
    exe_ = (zip_->Path() / zip_->Names().front() / "playqrt.exe").string();
    const ProcessResult boot = RunProcess("/usr/bin/wine", {"wineboot", "--init"}, Options(zip_->Path().string()));
    ASSERT_EQ(boot.exitCode, 0) << boot.output;
  }
  static void TearDownTestSuite() {
    RunProcess("/usr/bin/wineserver", {"-k"}, Options(zip_->Path().string()));
    prefix_.reset();
    zip_.reset();
  }
  void SetUp() override { fs::copy_file(PLAYQRT_SOURCE_DIR "/examples/songs/" + Song, work_.Path() / Song); }

  static std::map<std::string, std::string> WineEnvironment() {
    return {{"WINEPREFIX", prefix_->Path().string()},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "winealsa.drv,winepulse.drv=d;mscoree,mshtml="}};
  }
  static ProcessOptions Options(const std::string& folder) {
    ProcessOptions options;
    options.workingDirectory = folder;
    options.separateErrorOutput = true;
    options.environment = WineEnvironment();
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeout = 5min;
    return options;
  }
  ProcessResult Windows(const std::vector<std::string>& args) const {
    std::vector<std::string> all{exe_};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess("/usr/bin/wine", all, Options(work_.Path().string()));
  }
  ProcessResult Linux(const std::vector<std::string>& args) const {
    ProcessOptions options;
    options.workingDirectory = work_.Path().string();
    options.separateErrorOutput = true;
    return RunProcess(PLAYQRT_BINARY, args, options);
  }

  static inline std::unique_ptr<TempDir> zip_, prefix_;
  static inline std::string exe_;
  TempDir work_;
};

// Names the ANSI code page cannot hold reach the program whole, as the
// song to read and the file to write.
TEST_F(Behaviour, UnicodeNamesOnTheCommandLine) {
  const std::string song = "M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC.qrt";
  const std::string wav = "\xF0\x9F\x8E\xB5 \xCE\xB1\xCE\xB2.wav";
  fs::copy_file(work_.Path() / Song, work_.Path() / song);
  const ProcessResult windows = Windows({song, wav});
  ASSERT_EQ(windows.exitCode, 0) << windows.output << windows.errorOutput;
  EXPECT_EQ(WithoutCarriageReturns(windows.output), "Recording " + song + " to " + wav + "\nRecording Done\n");
  const ProcessResult linux = Linux({Song, "linux.wav"});
  ASSERT_EQ(linux.exitCode, 0) << linux.output;
  EXPECT_TRUE(work_.Read(wav) == work_.Read("linux.wav"));
}

TEST_F(Behaviour, OutputTargetsInTheirWindowsForm) {
  const std::vector<uint8_t> songBytes = work_.Read(Song);
  work_.Write("old.wav", {'o', 'l', 'd'});
  const ProcessResult readOnly = RunProcess("/usr/bin/wine", {"attrib", "+r", "old.wav"}, Options(work_.Path().string()));
  ASSERT_EQ(readOnly.exitCode, 0) << readOnly.output;
  fs::create_directory(work_.Path() / "folder");
  const struct {
    std::string target;
    int exitCode;
    std::string line;  // the line after "Recording ...", or its start for file errors
  } cases[] = {
      {"NUL", 0, "Recording Done\n"},
      {"nul.wav", 0, "Recording Done\n"},
      {"CON", 1, "?Target Is A Terminal  ERROR\n"},
      {"con", 1, "?Target Is A Terminal  ERROR\n"},
      {Song, 1, "?Target Is A Song File  ERROR\n"},
      {"old.wav", 5, "?File error 5 (access denied): old.wav: "},
      {"folder", 5, "?File error 5 (access denied): folder: Is a directory\n"},
      {"missing\\out.wav", 3, "?File error 3 (path not found): missing\\out.wav: "},
  };

  for (const auto& c : cases) {
    const ProcessResult windows = Windows({Song, c.target});
    EXPECT_EQ(windows.exitCode, c.exitCode) << c.target << ": " << windows.output << windows.errorOutput;
    const std::string lines = "Recording " + Song + " to " + c.target + "\n" + c.line;
    EXPECT_EQ(WithoutCarriageReturns(windows.output).substr(0, lines.size()), lines) << c.target;
    // Nothing appeared, nothing changed, and no temporary file is left.
    EXPECT_EQ(work_.Names(), (std::vector<std::string>{"folder", Song, "old.wav"})) << c.target;
    EXPECT_TRUE(work_.Read(Song) == songBytes) << c.target;
    EXPECT_EQ(work_.Read("old.wav"), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.target;
  }
}

// A pipe gets the console lines as UTF-8 bytes; a terminal (Wine's console
// on a pseudo-terminal, set to UTF-8) shows the block characters, because
// the program switches the console to UTF-8 while it writes.
TEST_F(Behaviour, TheBannerReadsCorrectlyInAPipeAndOnAConsole) {
  const ProcessResult piped = Windows({"/?"});
  ASSERT_EQ(piped.exitCode, 0) << piped.errorOutput;
  EXPECT_NE(piped.output.find(BlocksInUtf8 + "\r\nSyntax: PlayQRT"), std::string::npos) << piped.output;

  std::string command = "wine";
  for (const std::string& arg : {exe_, std::string("/?")}) command += " '" + arg + "'";
  ProcessOptions options = Options(work_.Path().string());
  options.environment["LANG"] = "C.UTF-8";
  options.environment["LC_ALL"] = "C.UTF-8";
  const ProcessResult console = RunProcess("/usr/bin/script", {"-qec", command, "/dev/null"}, options);
  ASSERT_EQ(console.exitCode, 0) << console.output;
  EXPECT_NE(console.output.find(BlocksInUtf8), std::string::npos) << console.output;
  EXPECT_NE(console.output.find("Syntax: PlayQRT <file.qrt> <wavefile.wav>"), std::string::npos);
}

// Ctrl+C (Wine turns SIGINT into the console's Ctrl+C event) during a
// recording: the program unwinds, removes its temporary file, leaves the
// existing target as it was and exits with 130.
TEST_F(Behaviour, CtrlCLeavesNoTemporaryFileAndTheTargetAsItWas) {
  playqrt::songwriter::SongFile song;
  for (int f = 0; f < 50 * 60 * 20; ++f) {  // 20 minutes: seconds of rendering
    playqrt::CurrentFrame frame{};
    frame[0] = playqrt::songwriter::MakeVoiceFrame(
        playqrt::songwriter::MakePitchWord({static_cast<uint8_t>(f), 4}), 128, 0x20, 180);
    song.frames.push_back(frame);
  }
  work_.Write("long.qrt", playqrt::songwriter::WriteSong(song));
  work_.Write("out.wav", {'o', 'l', 'd'});
  playqrt::testing::ChildProcess program(
      "/usr/bin/wine", {exe_, "long.qrt", "out.wav"},
      {.environment = WineEnvironment(), .workingDirectory = work_.Path().string(),
       .unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"}});
  // Stopped while the temporary file is being written.
  bool writing = false;
  for (auto until = std::chrono::steady_clock::now() + 120s; !writing && std::chrono::steady_clock::now() < until;) {
    for (const std::string& name : work_.Names()) writing = writing || name.rfind(".playqrt-", 0) == 0;
    if (!writing) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(writing) << "no temporary file appeared";
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(60s), 130);
  EXPECT_EQ(work_.Names(), (std::vector<std::string>{"long.qrt", Song, "out.wav"}));
  EXPECT_EQ(work_.Read("out.wav"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
