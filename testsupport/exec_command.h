#pragma once

// What a test's child process runs, prepared before fork: a test program may
// run other threads, and the child may only call async-signal-safe functions
// until exec.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace playqrt::testing {

// Another user to run a child as (the tests that need a user without root's
// rights use the unprivileged "nobody" when they run as root).
struct RunAs {
  uid_t uid;
  gid_t gid;
};

// "nobody" when the test runs as root, nothing otherwise.
std::optional<RunAs> UnprivilegedUserIfRoot();

class ExecCommand {
 public:
  // The test's environment with `environment` added (or replacing) and the
  // variables named in `unset` left out.
  ExecCommand(const std::string& program, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& environment, const std::vector<std::string>& unset);

  // In the child: changes folder and user, then executes. Exit code 126 when
  // the folder or user cannot be had, 127 when the program cannot run.
  [[noreturn]] void Exec(const std::string& workingDirectory, const std::optional<RunAs>& user);

 private:
  std::vector<std::string> argStrings_, envStrings_;
  std::vector<char*> argv_, envp_;
};

}  // namespace playqrt::testing
