#include "hostio/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace playqrt {
namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

std::atomic<int> stopSignal{0};

// The registered temporary file's name. The handler reads the buffer only
// while `temporaryRegistered` is set; the main thread clears the flag before
// it writes the buffer again.
constexpr size_t TemporaryNameCapacity = 4096;
char temporaryName[TemporaryNameCapacity];
std::atomic<bool> temporaryRegistered{false};

[[noreturn]] void ExitNow(int signal) {
  if (temporaryRegistered.load()) ::unlink(temporaryName);
  ::_exit(128 + signal);
}

extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  int first = 0;
  if (!stopSignal.compare_exchange_strong(first, signal)) ExitNow(first);  // the user insists
  ::alarm(StopGraceSeconds);
  errno = savedErrno;
}

extern "C" void OnStopTimer(int signal) {
  const int first = stopSignal.load();
  ExitNow(first != 0 ? first : signal);
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocking calls return with EINTR
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallStopSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) Handle(signal, OnStopSignal);
  Handle(SIGALRM, OnStopTimer);
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return stopSignal.load(); }

void ThrowIfStopRequested() {
  if (const int signal = stopSignal.load(); signal != 0) throw StopRequested(signal);
}

void RegisterTemporaryFile(const char* path) {
  temporaryRegistered.store(false);
  const size_t length = std::strlen(path);
  if (length >= TemporaryNameCapacity) return;
  std::memcpy(temporaryName, path, length + 1);
  temporaryRegistered.store(true);
}

void UnregisterTemporaryFile() { temporaryRegistered.store(false); }

}  // namespace playqrt
