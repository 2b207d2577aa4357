#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/exec_command.h"

namespace playqrt::testing {

struct ProcessResult {
  int exitCode = -1;       // -1 when the child did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  std::string output;      // standard output, with standard error unless separated
  std::string errorOutput;  // standard error, when separated
  long maxResidentKb = 0;  // the child's peak resident memory
  double seconds = 0;      // wall-clock time from start to exit
};

struct ProcessOptions {
  std::string workingDirectory = {};                    // empty: the test's own
  std::map<std::string, std::string> environment = {};  // added to the test's own
  std::vector<std::string> unsetEnvironment = {};       // left out of the test's own
  std::string standardInput = {};                       // a file; empty: /dev/null
  bool separateErrorOutput = false;
  std::optional<RunAs> user = {};                       // empty: the test's own
  std::chrono::milliseconds timeout{0};                 // killed after it; 0: no limit
};

// Runs a program with the given arguments and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// For the whole-program tests: argv[0] is the program, standard output and
// standard error are kept apart (the audio of -o - and the JSON of --json go
// to standard output, the error lines to standard error), standard input is
// /dev/null. `workingDirectory` empty: the test's own.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory = "");

// A command line for /bin/sh, for pipelines and limits (ulimit, umask), run
// as RunProgram runs a program.
ProcessResult RunShell(const std::string& command, const std::string& workingDirectory = "");

// The text, quoted for sh.
std::string ShellQuote(const std::string& text);

// Everything written to a pseudo-terminal's other side until the program
// there has closed it; closes `terminal`.
std::string ReadTerminalToEnd(int terminal);

}  // namespace playqrt::testing
