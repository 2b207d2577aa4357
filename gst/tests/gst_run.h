#pragma once

// Runs GStreamer's programs on the plugin as built: the build folder on the
// plugin path, a registry of the build's own, and in the ASan build the
// sanitizer's runtime preloaded into the uninstrumented programs.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace playqrt::testing {

struct GstRun {
  int exitCode = -1;      // -1: killed at the deadline, or did not exit normally
  bool finished = false;  // exited by itself before the deadline
  std::string output;     // standard output and error
};

// The environment every run gets, with `extra` added over it.
std::map<std::string, std::string> GstEnvironment(const std::map<std::string, std::string>& extra = {});

// Runs the program and collects what it prints; a program that has not
// ended by the deadline is stopped, so a hang fails the test instead of
// stalling the suite.
GstRun RunGst(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extraEnvironment = {},
              std::chrono::seconds deadline = std::chrono::seconds(120));

}  // namespace playqrt::testing
