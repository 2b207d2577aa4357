#include "hostio/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace playqrt {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

std::atomic<int> stopSignal{0};

// Every signal whose default action ends the process without reporting a
// fault of the program. SIGALRM is also the grace timer's own.
constexpr std::array BaseSignals{SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

// The registered temporary files' names. A slot goes Free -> Filling (one
// thread claimed it and writes the name) -> Named (the handler may read it)
// -> Free. The handler reads only Named slots; a thread writes a slot's
// buffer only while it holds it as Filling, which it claims from Free.
constexpr size_t TemporarySlots = 64;
constexpr size_t TemporaryNameCapacity = 4096;
enum SlotState : int { Free, Filling, Named };
struct TemporarySlot {
  std::atomic<int> state{Free};
  char name[TemporaryNameCapacity];
};
TemporarySlot temporaries[TemporarySlots];

[[noreturn]] void ExitNow(int signal) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.state.load() == Named) ::unlink(slot.name);
  }
  ::_exit(128 + signal);
}

extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  int first = 0;
  // A second signal (the user insists, or the grace timer's SIGALRM) ends
  // the process with the first one's code.
  if (!stopSignal.compare_exchange_strong(first, signal)) ExitNow(first);
  ::alarm(StopGraceSeconds);
  errno = savedErrno;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocking calls return with EINTR
  ::sigaction(signal, &action, nullptr);
}

std::array<int, BaseSignals.size() + 32> signalNumbers{};
size_t signalCount = 0;

}  // namespace

std::span<const int> StopSignalNumbers() {
  if (signalCount == 0) {
    for (int signal : BaseSignals) signalNumbers[signalCount++] = signal;
    // The real-time signals also end a process by default.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && signalCount < signalNumbers.size(); ++signal) {
      signalNumbers[signalCount++] = signal;
    }
  }
  return {signalNumbers.data(), signalCount};
}

void InstallStopSignals() {
  for (int signal : StopSignalNumbers()) Handle(signal, OnStopSignal);
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return stopSignal.load(); }

void ThrowIfStopRequested() {
  if (const int signal = stopSignal.load(); signal != 0) throw StopRequested(signal);
}

int RegisterTemporaryFile(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= TemporaryNameCapacity) return -1;
  for (size_t i = 0; i < TemporarySlots; ++i) {
    int expected = Free;
    if (!temporaries[i].state.compare_exchange_strong(expected, Filling)) continue;
    std::memcpy(temporaries[i].name, path, length + 1);
    temporaries[i].state.store(Named);
    return static_cast<int>(i);
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot >= 0 && static_cast<size_t>(slot) < TemporarySlots) temporaries[slot].state.store(Free);
}

}  // namespace playqrt
