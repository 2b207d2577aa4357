// Whole-program tests of stopping a batch recording with a signal: it ends
// promptly with 128 + the signal's number, and the folder is as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "song/tests/song_bytes.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Five and a half hours of eight busy voices, one frame a second: a 3.8 GB
// recording that takes seconds to render even in the plain build.
std::vector<uint8_t> LongSong() {
  testing::SongBytes s;
  s.magic = "CQV";
  s.flags = 0x18;
  s.frameRate = 1;
  std::mt19937 random(9);
  for (int i = 0; i < 6 * 8 * 20000; ++i) s.frameData.push_back(static_cast<uint8_t>(random()));
  return s.Build();
}

TEST(StopSignal, ABatchRecordingStopsAndLeavesTheFolderAsItWas) {
  testing::TempDir dir;
  dir.Write("long.qrt", LongSong());
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const char* target : {"new.wav", "old.wav"}) {
      dir.Write("old.wav", old);
      testing::ChildProcess program(PLAYQRT_BINARY, {"long.qrt", target}, {.workingDirectory = dir.Path().string()});
      ASSERT_EQ(program.ReadLine(30s), std::string("Recording long.qrt to ") + target);
      std::this_thread::sleep_for(300ms);  // well into the rendering
      const auto sent = Clock::now();
      program.Signal(signal);
      const int code = program.Wait(30s);
      const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
      EXPECT_EQ(code, 128 + signal) << strsignal(signal) << ", " << target;
      // Within one written block, plus the wait's own 20 ms steps; a second
      // would mean the program only ended on its fallback timer.
      EXPECT_LT(seconds, 1.0) << strsignal(signal);
      EXPECT_EQ(program.ReadLine(1s), std::nullopt) << "no further line";
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"long.qrt", "old.wav"})) << "no temporary file is left";
      EXPECT_EQ(dir.Read("old.wav"), old);
      std::cout << strsignal(signal) << " to a recording into " << target << ": exit after " << seconds * 1000
                << " ms\n";
    }
  }
}

// A file the user may write in a folder the user may not: the recording goes
// to a temporary file elsewhere and is copied in only when complete, so a
// signal leaves the file as it was, not half a WAV. (As root the program runs
// as "nobody" here: root may write into any folder.)
TEST(StopSignal, AFileInALockedFolderKeepsItsBytes) {
  testing::TempDir dir, temporary;
  dir.Write("long.qrt", LongSong());
  std::filesystem::create_directory(dir.Path() / "locked");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  dir.Write("locked/old.wav", old);
  ::chmod(dir.File("locked/old.wav").c_str(), 0666);
  ::chmod(dir.File("locked").c_str(), 0555);
  ::chmod(dir.Path().c_str(), 0755);
  ::chmod(temporary.Path().c_str(), 0777);
  testing::ChildProcess program(PLAYQRT_BINARY, {"long.qrt", "locked/old.wav"},
                                {.environment = {{"TMPDIR", temporary.Path().string()}},
                                 .workingDirectory = dir.Path().string(),
                                 .user = testing::UnprivilegedUserIfRoot()});
  ASSERT_EQ(program.ReadLine(30s), std::string("Recording long.qrt to locked/old.wav"));
  std::this_thread::sleep_for(300ms);  // well into the rendering
  program.Signal(SIGINT);
  EXPECT_EQ(program.Wait(30s), 128 + SIGINT);
  EXPECT_EQ(dir.Read("locked/old.wav"), old);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"locked", "long.qrt"}));
  EXPECT_TRUE(temporary.Names().empty()) << "no temporary file is left";
  ::chmod(dir.File("locked").c_str(), 0755);  // so that the folder can be removed
}

}  // namespace
}  // namespace playqrt
