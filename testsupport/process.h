#pragma once

#include <map>
#include <string>
#include <vector>

namespace playqrt::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

struct ProcessOptions {
  std::string workingDirectory;               // empty: the test's own
  std::map<std::string, std::string> environment;  // added to the test's own
};

// Runs a program with the given arguments and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

}  // namespace playqrt::testing
