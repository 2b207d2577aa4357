/*
 * Runs a program to completion, collecting its standard output and, when asked, standard error
 * through separate pipes. An optional deadline kills the program when it runs over. The parent
 * polls both pipes until they report end of file, then reaps the child with wait4 to get its exit
 * status, end signal and peak memory. RunProgram and RunShell are wrappers with fixed options, and
 * ShellQuote and ReadTerminalToEnd are separate helpers.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace playqrt::testing {

using Clock = std::chrono::steady_clock;

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  ExecCommand command(program, args, options.environment, options.unsetEnvironment);
  // err stays {-1, -1} when standard error is not separated; poll skips a negative descriptor, so
  // the second slot stays idle.
  int out[2], err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.separateErrorOutput && ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string input = options.standardInput.empty() ? "/dev/null" : options.standardInput;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    // Exit 126, the same code Exec uses when the folder or user cannot be set.
    if (in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(options.separateErrorOutput ? err[1] : out[1], 2);
    command.Exec(options.workingDirectory, options.user);
  }
  ::close(out[1]);
  // The parent's write ends must close, or the reads below never see end of file.
  if (err[1] >= 0) ::close(err[1]);

  ProcessResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errorOutput};
  const auto deadline = start + options.timeout;
  bool killed = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // -1 makes poll block without limit; with a timeout, the wait is the time left, never below 0.
    int wait = -1;
    if (options.timeout.count() > 0) {
      wait = static_cast<int>(std::max<long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    }
    // After the kill, poll waits without limit for the pipes to close as the child dies.
    const int ready = ::poll(fds, 2, killed ? -1 : wait);
    if (ready < 0 && errno == EINTR) continue;
    // Zero ready descriptors means the deadline passed.
    if (ready == 0) {
      ::kill(pid, SIGKILL);  // over time: its output ends when it is gone
      killed = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // At end of output revents holds POLLHUP, so the read returns 0 and that pipe is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  int status = 0;
  rusage usage{};
  // Retries only on interruption; wait4 also fills in the child's resource usage.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // On Linux ru_maxrss is in kilobytes.
  result.maxResidentKb = usage.ru_maxrss;
  // At most one of exitCode and signal is set; the other keeps its default.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  ProcessOptions options;
  options.workingDirectory = workingDirectory;
  options.separateErrorOutput = true;
  // at(0) throws std::out_of_range on an empty argv.
  return RunProcess(argv.at(0), {argv.begin() + 1, argv.end()}, options);
}

ProcessResult RunShell(const std::string& command, const std::string& workingDirectory) {
  return RunProgram({"/bin/sh", "-c", command}, workingDirectory);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads until end of file or any error other than an interruption.
std::string ReadTerminalToEnd(int terminal) {
  std::string seen;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      seen.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO once the program has closed its side
    }
  }
  ::close(terminal);
  return seen;
}

}  // namespace playqrt::testing
