#pragma once

// Runs the program with a pseudo-terminal as its standard input and
// standard error, as a user at a terminal would; standard output goes to a
// file. The test keeps the terminal's own side open, so that it can look at
// the settings the program leaves behind (tcgetattr).

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qrtplay::testing {

class PtyProgram {
 public:
  // `standardOutput` empty: a pipe, read through OutputPipe(). With
  // `jobControl` the program runs as a shell runs a job, in a process group
  // of its own that is the terminal's foreground job, below a parent that
  // waits for it and ends as it ended (Pid() and Wait() are the parent's);
  // only then can SIGTSTP stop it, which the system refuses to a group no
  // shell could continue.
  PtyProgram(const std::vector<std::string>& argv, const std::string& cwd, const std::string& standardOutput,
             const std::map<std::string, std::string>& environment = {}, bool jobControl = false);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t Pid() const { return pid_; }
  // The terminal's foreground process group: with jobControl, the program's.
  pid_t ForegroundJob() const;
  int OutputPipe() const { return pipe_; }
  // The terminal's settings as the program's side sees them now.
  termios Settings() const;
  // The settings before the program started.
  const termios& Initial() const { return initial_; }
  // Waits until the program has put the terminal in raw mode (no ICANON).
  bool WaitForRawMode(std::chrono::milliseconds timeout) const;
  // Types the keys.
  void Type(const std::string& keys) const;
  // Reads what the program wrote to the terminal until `text` appears after
  // the point reached by the previous wait; false at the deadline.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
  // Reads what the program writes for this long.
  void ReadFor(std::chrono::milliseconds duration);
  // Everything written so far.
  const std::string& Screen() const { return screen_; }
  // Waits for the end; its wait status, or -1 at the deadline (then killed).
  int Wait(std::chrono::milliseconds timeout);

 private:
  void Drain(int milliseconds);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int pipe_ = -1;
  termios initial_{};
  std::string screen_;
  size_t seen_ = 0;
  bool exited_ = false;
};

// The terminal settings that raw mode changes and the program must restore.
bool SameTerminalSettings(const termios& a, const termios& b);

}  // namespace qrtplay::testing
