/*
 * Prepares a child's argument and environment arrays in the parent, then runs the program from
 * them in the forked child. Before running it, the child can change folder and drop to another
 * user.
 */
#include "testsupport/exec_command.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace playqrt::testing {

std::optional<RunAs> UnprivilegedUserIfRoot() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  // No passwd entry for nobody: falls back to 65534 for both ids.
  if (nobody == nullptr) return RunAs{65534, 65534};
  return RunAs{nobody->pw_uid, nobody->pw_gid};
}

ExecCommand::ExecCommand(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& environment, const std::vector<std::string>& unset) {
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // An entry without '=' is taken whole as its name.
    std::string name = entry.substr(0, entry.find('='));
    if (environment.count(name) == 0 && std::find(unset.begin(), unset.end(), name) == unset.end()) {
      envStrings_.push_back(entry);
    }
  }
  for (const auto& [name, value] : environment) envStrings_.push_back(name + "=" + value);
  // The pointers are taken only after every string is added, so no later push_back can move the
  // bytes they point to.
  for (auto& s : envStrings_) envp_.push_back(s.data());
  envp_.push_back(nullptr);
  argStrings_.push_back(program);
  argStrings_.insert(argStrings_.end(), args.begin(), args.end());
  for (auto& a : argStrings_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
}

// execve takes argv_[0] as a path, so the program needs a full or relative path, not a bare name
// looked up in PATH.
void ExecCommand::Exec(const std::string& workingDirectory, const std::optional<RunAs>& user) {
  if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
  // The groups and group id change before the user id, since after setuid the process may lack the
  // right to change them.
  if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) ::_exit(126);
  ::execve(argv_[0], argv_.data(), envp_.data());
  ::_exit(127);
}

}  // namespace playqrt::testing
