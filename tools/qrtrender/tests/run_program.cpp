/*
 * Runs a test's child program through the test support's RunProcess with standard output and
 * standard error kept apart. RunShell hands a command line to /bin/sh through RunProgram, and
 * ShellQuote makes text safe to paste into such a line.
 */
#include "tools/qrtrender/tests/run_program.h"

#include "testsupport/process.h"

namespace qrtrender::testing {

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
  playqrt::testing::ProcessOptions options;
  options.workingDirectory = cwd;
  options.separateErrorOutput = true;
  const playqrt::testing::ProcessResult result =
      playqrt::testing::RunProcess(argv.at(0), {argv.begin() + 1, argv.end()}, options);
  return {result.exitCode, result.output, result.errorOutput};
}

RunResult RunShell(const std::string& command, const std::string& cwd) { return RunProgram({"/bin/sh", "-c", command}, cwd); }

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Each quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace qrtrender::testing
