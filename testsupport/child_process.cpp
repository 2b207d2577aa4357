/*
 * Runs a program as a child in its own process group, with standard input on /dev/null and both
 * output streams on one close-on-exec pipe. ReadLine splits the pipe's bytes into lines through a
 * pending buffer and a poll deadline. Wait and Stop reap the child and set pid_ to -1, so later
 * calls and the destructor leave it alone.
 */
#include "testsupport/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace playqrt::testing {

using Clock = std::chrono::steady_clock;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options) {
  int pipeFds[2];
  // Close-on-exec keeps the original pipe ends out of the executed program; the dup2 copies on fds
  // 1 and 2 stay open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ExecCommand command(program, args, options.environment, options.unsetEnvironment);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);  // its own group, so that stopping it stops what it started
    int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, 0);
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    if (options.passFd >= 0) ::dup2(options.passFd, 3);  // dup2 clears close-on-exec
    command.Exec(options.workingDirectory, options.user);
  }
  // Also set from this side, so that the group exists even if the child has
  // not run yet when it is stopped.
  ::setpgid(pid_, pid_);
  ::close(pipeFds[1]);
  // With the parent's write end closed, the read end reports end of file once every holder of a
  // write copy has exited.
  outFd_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  Stop();
  if (outFd_ >= 0) ::close(outFd_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Lines already buffered are returned before any reading, even after the pipe has closed.
    auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    if (outFd_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd pfd{outFd_, POLLIN, 0};
    // Waits at most the time left, so the whole call keeps to one deadline across several reads.
    int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = ::read(outFd_, buffer, sizeof buffer);
    // End of file or a read error closes the pipe; a last partial line without a newline stays in
    // pending_ and is never returned.
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(outFd_);
      outFd_ = -1;
    }
  }
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  // Already reaped: returns the code saved then.
  if (pid_ < 0) return exitCode_;
  auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Polls without blocking every 20 ms so the deadline can be checked.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exitCode_;
    }
    // A waitpid error other than an interruption ends the wait at once.
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      Stop();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

void ChildProcess::Stop() {
  if (pid_ < 0) return;
  ::kill(-pid_, SIGTERM);
  ::kill(pid_, SIGTERM);
  // SIGTERM goes to the group and then the child. If the child has not exited after five seconds,
  // both get SIGKILL and the child is reaped with a blocking wait.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Marks the child gone whether it was reaped or waitpid failed.
  pid_ = -1;
}

}  // namespace playqrt::testing
