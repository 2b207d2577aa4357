// Stop signals act on the whole process, so every case runs in a child of its
// own (a death test) and is judged by how that child ended.
#include "hostio/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "hostio/output_file.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;

TEST(StopSignals, ASignalIsNotedAndThrownWhereTheProgramLooks) {
  EXPECT_EXIT(
      {
        InstallStopSignals();
        if (StopSignal() != 0) std::_Exit(2);
        ThrowIfStopRequested();  // nothing yet
        ::raise(SIGTERM);        // the process goes on: only noted
        if (StopSignal() != SIGTERM) std::_Exit(3);
        try {
          ThrowIfStopRequested();
        } catch (const StopRequested& stop) {
          std::_Exit(stop.ExitCode() == 128 + SIGTERM ? 0 : 4);
        }
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(0), "");
}

// A second signal ends the process at once, with the first one's code, and
// takes the registered temporary file with it.
TEST(StopSignals, ASecondSignalExitsAtOnceAndRemovesTheTemporaryFile) {
  testing::TempDir dir;
  const std::string temp = dir.File(".playqrt-abcdef");
  EXPECT_EXIT(
      {
        InstallStopSignals();
        std::ofstream(temp) << "half a recording";
        RegisterTemporaryFile(temp.c_str());
        ::raise(SIGINT);
        ::raise(SIGTERM);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
  EXPECT_FALSE(fs::exists(temp));
}

// A main thread that never looks is ended by the timer.
TEST(StopSignals, TheTimerEndsAProcessThatNeverLooks) {
  testing::TempDir dir;
  const std::string temp = dir.File(".playqrt-ghijkl");
  EXPECT_EXIT(
      {
        InstallStopSignals();
        std::ofstream(temp) << "half a recording";
        RegisterTemporaryFile(temp.c_str());
        ::raise(SIGHUP);
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "");
  EXPECT_FALSE(fs::exists(temp));
}

[[noreturn]] void WriteUntilStopped(const std::string& target, int signal) {
  InstallStopSignals();
  try {
    OutputFile out(target, {.unnamedTemporary = false});
    const uint8_t block[4] = {1, 2, 3, 4};
    out.Write(block);
    ::raise(signal);
    out.Write(block);
    std::_Exit(2);
  } catch (const StopRequested& stop) {
    std::_Exit(stop.Signal() == signal ? 0 : 3);
  }
}

// Every signal that would end the process by default stops it the same
// way, not only the three a terminal sends.
const int EveryKindOfStop[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU};

// Writing stops at the signal; the unfinished file goes, the target stays.
TEST(StopSignals, EveryTerminatingSignalUnwindsAndLeavesTheTargetAsItWas) {
  for (int signal : EveryKindOfStop) {
    testing::TempDir dir;
    const std::string target = dir.File("out.wav");
    std::ofstream(target) << "old";
    EXPECT_EXIT(WriteUntilStopped(target, signal), ::testing::ExitedWithCode(0), "") << strsignal(signal);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"}) << strsignal(signal);
    EXPECT_EQ(dir.Read("out.wav"), (std::vector<uint8_t>{'o', 'l', 'd'})) << strsignal(signal);
  }
  // The real-time signals too.
  testing::TempDir dir;
  EXPECT_EXIT(WriteUntilStopped(dir.File("out.wav"), SIGRTMIN + 1), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(dir.Names().empty());
}

// A process that never looks, with several rendering threads' files: the
// second signal (or the timer's) removes every registered file.
TEST(StopSignals, TheImmediateExitRemovesEveryRegisteredFile) {
  for (int signal : EveryKindOfStop) {
    testing::TempDir dir;
    const std::string first = dir.File(".qrtrender-aaaaaa"), second = dir.File(".qrtrender-bbbbbb"),
                      done = dir.File(".qrtrender-cccccc");
    EXPECT_EXIT(
        {
          InstallStopSignals();
          for (const std::string& name : {first, second, done}) std::ofstream(name) << "half a render";
          RegisterTemporaryFile(first.c_str());
          const int slot = RegisterTemporaryFile(done.c_str());
          RegisterTemporaryFile(second.c_str());
          UnregisterTemporaryFile(slot);  // renamed into place: no longer ours to remove
          ::raise(signal);
          ::raise(signal == SIGTERM ? SIGINT : SIGTERM);
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(128 + signal), "")
        << strsignal(signal);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{".qrtrender-cccccc"}) << strsignal(signal);
  }
}

[[noreturn]] void WriteToAPipeWithoutReader() {
  InstallStopSignals();
  int fds[2];
  if (::pipe(fds) != 0) std::_Exit(2);
  ::close(fds[0]);
  try {
    OutputFile out("/dev/fd/" + std::to_string(fds[1]));
    const uint8_t block[4] = {1, 2, 3, 4};
    out.Write(block);
  } catch (const FileFailure& failure) {
    std::_Exit(failure.Number() == DiskWriteError ? 0 : 3);
  }
  std::_Exit(4);
}

// A reader that went away fails the write with its number instead of
// killing the program with SIGPIPE.
TEST(StopSignals, AClosedPipeFailsTheWrite) {
  EXPECT_EXIT(WriteToAPipeWithoutReader(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace playqrt
