#pragma once

// Stopping on every signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2 and the rest; SIGPIPE
// and SIGXFSZ are ignored instead, below). The handler only notes the
// signal; the program's waits and file operations look at it
// (ThrowIfStopRequested) and unwind, so that the way out is the ordinary one:
// the audio device and the window are closed, an unfinished output is
// removed and no target is replaced. Should the program not get to a check
// (blocked where none is), a second signal, or a timer a few seconds after
// the first, ends the process at once; that path removes the registered
// temporary files itself, with nothing but async-signal-safe calls.
// Signals that report a fault of the program itself (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS) keep their default action: after one,
// nothing the process holds can be trusted to clean up with.

#include <cstddef>
#include <exception>
#include <span>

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

// The signals handled as stop signals.
std::span<const int> StopSignalNumbers();

// Installs the handlers (without SA_RESTART, so that a blocking read, write
// or open returns at once with EINTR), and ignores SIGPIPE and SIGXFSZ: a
// reader that went away and a file-size limit then fail the write with their
// error number instead of killing the program behind its files' backs.
void InstallStopSignals();

// The first stop signal received, 0 while there was none.
int StopSignal();

// Throws StopRequested once a stop signal has arrived.
void ThrowIfStopRequested();

// A named temporary file that the immediate exit removes. Several may be
// registered at once (one per rendering thread), up to a fixed number; the
// name is copied. Returns the slot to unregister with, or -1 when the name
// is too long for the fixed buffer the handler may read or every slot is in
// use (the ordinary way out still removes the file).
int RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile(int slot);

// How long after the first signal the timer ends the process regardless.
inline constexpr unsigned StopGraceSeconds = 3;

}  // namespace playqrt
