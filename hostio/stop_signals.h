#pragma once

// Stopping on SIGINT, SIGTERM and SIGHUP. The handler only notes the signal;
// the program's waits and file operations look at it (ThrowIfStopRequested)
// and unwind, so that the way out is the ordinary one: the audio device and
// the window are closed, an unfinished output is removed and no target is
// replaced. Should the main thread not get to a check (blocked where none
// is), a second signal, or a timer a few seconds after the first, ends the
// process at once; that path removes the registered temporary file itself,
// with nothing but async-signal-safe calls.

#include <exception>

namespace playqrt {

class StopRequested : public std::exception {
 public:
  explicit StopRequested(int signal) : signal_(signal) {}
  int Signal() const { return signal_; }
  // What a shell reports for a program ended by the signal.
  int ExitCode() const { return 128 + signal_; }
  const char* what() const noexcept override { return "stopped by a signal"; }

 private:
  int signal_;
};

// Installs the handlers (without SA_RESTART, so that a blocking read, write
// or open returns at once with EINTR), and ignores SIGPIPE and SIGXFSZ: a
// reader that went away and a file-size limit then fail the write with their
// error number instead of killing the program behind its files' backs.
void InstallStopSignals();

// The first stop signal received, 0 while there was none.
int StopSignal();

// Throws StopRequested once a stop signal has arrived.
void ThrowIfStopRequested();

// The named temporary file that the immediate exit removes; one at a time.
// The name is copied; a name too long for the fixed buffer the handler may
// read is not registered (the ordinary way out still removes it).
void RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile();

// How long after the first signal the timer ends the process regardless.
inline constexpr unsigned StopGraceSeconds = 3;

}  // namespace playqrt
