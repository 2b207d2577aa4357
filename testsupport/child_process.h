#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/exec_command.h"

namespace playqrt::testing {

// A program running beside the test: its standard output and error are read
// line by line with a deadline, and it is stopped when the object goes, so a
// failing test never leaves it behind.
class ChildProcess {
 public:
  struct Options {
    std::map<std::string, std::string> environment = {};  // added to the test's own
    int passFd = -1;  // when set, this descriptor becomes the child's fd 3
    std::string workingDirectory = "";  // empty: the test's own
    std::vector<std::string> unsetEnvironment = {};  // left out of the test's own
    std::optional<RunAs> user = std::nullopt;          // empty: the test's own
  };

  ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // The next line of output (without its line end), or nothing when the
  // deadline passed or the output ended first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // Waits for the child to exit by itself; its exit code, or -1 when it did
  // not exit normally or not within the deadline (it is then killed).
  int Wait(std::chrono::milliseconds timeout);

  // Stops the child (SIGTERM, then SIGKILL) and reaps it.
  void Stop();

  // Sends `signal` to the child alone.
  void Signal(int signal) const;

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string pending_;
  int exitCode_ = -1;
};

}  // namespace playqrt::testing
