/*
 * Runs a command on a new pseudo-terminal. The child gets the terminal's far side as standard
 * input and standard error, and a file or pipe as standard output. The test keeps the near side to
 * type keys and to collect everything printed. Drain is the only reader of that side, and WaitFor,
 * ReadFor and Wait all go through it, so output keeps flowing while the test waits. The
 * constructor records the settings before the program starts; the destructor kills whatever still
 * runs and closes the descriptors.
 */
#include "tools/qrtplay/tests/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qrtplay::testing {

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::string& standardOutput, const std::map<std::string, std::string>& environment,
                       bool jobControl) {
  winsize size{};
  // The program sees a window of 24 rows by 120 columns.
  size.ws_row = 24;
  size.ws_col = 120;
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::tcgetattr(slave_, &initial_);
  int pipeEnds[2] = {-1, -1};
  // The pipe exists only when no file is named; its read end stays with the test.
  if (standardOutput.empty() && ::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child starts a new session and takes the pseudo-terminal as its controlling terminal, so
  // the terminal's process groups and signals concern it.
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    // O_TRUNC: a file reused by a later run starts empty.
    const int out =
        standardOutput.empty() ? pipeEnds[1] : ::open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(slave_, 0);
    ::dup2(out, 1);
    ::dup2(slave_, 2);
    ::close(master_);
    // 126 for failures before the program could start, 127 when execv fails, as shells use them.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (jobControl) {
      const pid_t job = ::fork();
      if (job < 0) ::_exit(126);
      if (job == 0) {
        // Takes the terminal for its own group, as a shell's child does
        // (from what is then a background group, hence SIGTTOU ignored).
        ::signal(SIGTTOU, SIG_IGN);
        ::setpgid(0, 0);
        ::tcsetpgrp(0, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::execv(args[0], args.data());
        ::_exit(127);
      }
      int status = 0;
      // Retries the wait when a signal interrupts it.
      while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      // With its default action restored, the middle process dies by the job's own signal, so the
      // test's Wait sees WIFSIGNALED; a normal exit passes the code through.
      if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Closing the parent's write end lets the test's reads see end of file once the program's end
  // closes.
  if (standardOutput.empty()) {
    ::close(pipeEnds[1]);
    pipe_ = pipeEnds[0];
  }
}

PtyProgram::~PtyProgram() {
  // Only a program not yet reaped by Wait is killed and waited for here.
  if (!exited_) {
    // A job of its own would outlive its parent.
    if (const pid_t job = ForegroundJob(); job > 0 && job != pid_) ::kill(-job, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(master_);
  ::close(slave_);
  if (pipe_ >= 0) ::close(pipe_);
}

// Without job control this is the session the child created, whose group id is Pid().
pid_t PtyProgram::ForegroundJob() const { return ::tcgetpgrp(master_); }

termios PtyProgram::Settings() const {
  termios settings{};
  ::tcgetattr(slave_, &settings);
  return settings;
}

// Polls every 5 ms until ICANON is cleared on the far side.
bool PtyProgram::WaitForRawMode(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if ((Settings().c_lflag & ICANON) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void PtyProgram::Type(const std::string& keys) const {
  // A partial write throws as well.
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("writing to the terminal failed");
  }
}

// Waits up to the given time, then appends at most one read of 4096 bytes; a timeout or error
// appends nothing.
void PtyProgram::Drain(int milliseconds) {
  pollfd in{master_, POLLIN, 0};
  if (::poll(&in, 1, milliseconds) <= 0) return;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) screen_.append(buffer, static_cast<size_t>(n));
}

// seen_ moves past each match, so waiting twice for the same text needs it written twice; ReadFor
// does not move it.
bool PtyProgram::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const size_t found = screen_.find(text, seen_);
    if (found != std::string::npos) {
      seen_ = found + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Drain(20);
  }
}

void PtyProgram::ReadFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) Drain(10);
}

// On the deadline it returns -1 with the process still running; the destructor then kills it.
int PtyProgram::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    Drain(10);  // a program writing to a full terminal would never end
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // A last zero-wait read picks up output written just before the exit.
      Drain(0);
      return status;
    }
  }
  return -1;
}

// Only the flags and the control characters are compared; line speeds and any other fields are
// not.
bool SameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace qrtplay::testing
