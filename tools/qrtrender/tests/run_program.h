#pragma once

// Runs a program for a whole-program test with its standard output and
// standard error kept apart (the audio of -o - and the JSON of --json go to
// standard output, the error lines to standard error).

#include <string>
#include <vector>

namespace qrtrender::testing {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// argv[0] is the program. `cwd` empty: the test's own folder. Standard input
// is /dev/null.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "");

// A command line for /bin/sh, for pipelines and limits (ulimit, umask).
RunResult RunShell(const std::string& command, const std::string& cwd = "");

// The text, quoted for sh.
std::string ShellQuote(const std::string& text);

}  // namespace qrtrender::testing
