#pragma once

// Audacious as the tests run it: headless, in a D-Bus session of its own
// from dbus-run-session, with a fresh configuration folder and home, and
// with the plugin as built. Audacious loads plugins only from its own plugin
// folder, which it places relative to where its program lies; the session
// builds a small prefix of its own (a copy of the program, the built plugin
// in Input/, the system's output plugins beside it), so nothing is written
// outside the test's temporary folder.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace playqrt::testing {

class AudaciousSession {
 public:
  enum class Output { FileWriter, SdlDisk };

  // Starts Audacious and waits until audtool reaches it; `output` is the
  // output plugin it plays through: the file writer writes a WAV file per
  // song into OutputFolder() as fast as it can, SDL's disk driver writes the
  // raw samples to SdlFile() in real time. With `installedPrefix`, Audacious
  // runs from that prefix, where the project was installed, and loads the
  // plugin installed there instead of the build's; `environment` is added to
  // its own.
  explicit AudaciousSession(Output output, const std::filesystem::path& installedPrefix = {},
                            const std::map<std::string, std::string>& environment = {});
  ~AudaciousSession();
  AudaciousSession(const AudaciousSession&) = delete;
  AudaciousSession& operator=(const AudaciousSession&) = delete;

  // Empty when the session runs; otherwise why it does not.
  const std::string& Failure() const { return failure_; }

  ProcessResult Audtool(const std::vector<std::string>& args) const;
  // audtool's answer without its line end; empty when it failed.
  std::string Ask(const std::vector<std::string>& args) const;

  // Polls the answer to `args` until `done` holds for it or the deadline
  // passes; the last answer.
  template <typename Done>
  std::string AskUntil(const std::vector<std::string>& args, Done done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;

  // A copy of the song in the session's song folder, as a file:// URI.
  std::string AddSongFile(const std::string& name, const std::vector<uint8_t>& bytes) const;

  std::filesystem::path OutputFolder() const { return dir_.Path() / "out"; }
  std::filesystem::path SdlFile() const { return dir_.Path() / "out" / "sdl.raw"; }
  // What Audacious printed so far.
  std::string Log() const;

  // Asks Audacious to quit and waits for it; true when it did.
  bool Shutdown();

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> bus_;
  std::string address_;
  std::string failure_;
};

template <typename Done>
std::string AudaciousSession::AskUntil(const std::vector<std::string>& args, Done done,
                                       std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    std::string answer = Ask(args);
    if (done(answer) || std::chrono::steady_clock::now() > end) return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace playqrt::testing
