#include "gst/tests/gst_run.h"

#include <unistd.h>

#include <algorithm>

#include "testsupport/child_process.h"

namespace playqrt::testing {

std::map<std::string, std::string> GstEnvironment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env = {
      {"GST_PLUGIN_PATH", GST_PLUGIN_BUILD_DIR},
      {"GST_REGISTRY", GST_REGISTRY_FILE},
      // Plugins are scanned inside the program that loads them rather than
      // in GStreamer's helper process, which would neither get the preload
      // nor be an instrumented program, and would mark the plugin as broken.
      {"GST_REGISTRY_FORK", "no"},
      // GStreamer's messages in English, as the tests read them, and tags
      // printed in UTF-8 rather than with '?' for what ASCII lacks.
      {"LC_ALL", "C.UTF-8"},
      {"LANGUAGE", "C"},
  };
  if (std::string(GST_PRELOAD) != "") env["LD_PRELOAD"] = GST_PRELOAD;
  for (const auto& [name, value] : extra) env[name] = value;
  return env;
}

GstRun RunGst(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extraEnvironment, std::chrono::seconds deadline) {
  using Clock = std::chrono::steady_clock;
  GstRun run;
  if (::access(program.c_str(), X_OK) != 0) {
    run.output = program + " is missing: scripts/setup.sh test installs GStreamer's programs\n";
    return run;
  }
  const auto end = Clock::now() + deadline;
  ChildProcess child(program, args, {.environment = GstEnvironment(extraEnvironment)});
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    auto line = child.ReadLine(left);
    if (!line) break;
    run.output += *line + "\n";
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  run.exitCode = child.Wait(std::max(left, std::chrono::milliseconds(100)));
  run.finished = run.exitCode != -1;
  return run;
}

}  // namespace playqrt::testing
