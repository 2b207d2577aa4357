// Stop requests on Windows come from the console, not from signals: Ctrl+C
// and Ctrl+Break, closing the console window, logging off and shutting down.
// Each is given the number of the signal that means the same elsewhere
// (SIGINT 2; the hang-up of a closed terminal, 1; SIGTERM 15), so that the
// exit codes read the same on every system: 130, 129 and 143.
// The console calls the handler on a thread of its own. Ctrl+C only notes
// the request and lets the program unwind its ordinary way, as a signal
// does elsewhere; a second request, or the grace time without the program
// having ended, ends the process at once and removes the registered
// temporary files. Closing the window, logging off and shutting down end
// the process as soon as the handler returns, so the handler itself waits
// (within the time the system grants) for the program's own way out, and
// takes the temporary files with it should that not come.

#include <windows.h>

#include <array>
#include <atomic>
#include <cstring>

#include "hostio/stop_signals.h"
#include "hostio/windows_host.h"

namespace playqrt {
namespace {

constexpr int Interrupt = 2;
constexpr int HangUp = 1;
constexpr int Terminate = 15;

std::atomic<int> stopSignal{0};

// The registered temporary files, as RegisterTemporaryFile's slots on other
// systems: Free -> Filling -> Named -> Free, read by the handler only when
// Named. Names are kept in the wide form the handler deletes them by.
constexpr size_t TemporarySlots = 64;
constexpr size_t TemporaryNameCapacity = 4096;
enum SlotState : int { Free, Filling, Named };
struct TemporarySlot {
  std::atomic<int> state{Free};
  wchar_t name[TemporaryNameCapacity];
};
TemporarySlot temporaries[TemporarySlots];

[[noreturn]] void ExitNow(int signal) {
  // The temporary files are open with delete sharing: deleting them now
  // removes them once the process's handles close, a moment later.
  for (TemporarySlot& slot : temporaries) {
    if (slot.state.load() == Named) DeleteFileW(slot.name);
  }
  // Not ExitProcess: the main thread may hold the C runtime's locks, which
  // its exit handlers would wait for.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal));
  for (;;) Sleep(INFINITE);
}

DWORD WINAPI GraceTimer(void*) {
  Sleep(StopGraceSeconds * 1000);
  ExitNow(stopSignal.load());
}

int SignalFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return Interrupt;
    case CTRL_CLOSE_EVENT: return HangUp;
    default: return Terminate;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int signal = SignalFor(event);
  int first = 0;
  // A second request (the user insists) ends the process with the first
  // one's code.
  if (!stopSignal.compare_exchange_strong(first, signal)) ExitNow(first);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    HANDLE timer = CreateThread(nullptr, 0, GraceTimer, nullptr, 0, nullptr);
    if (timer != nullptr) CloseHandle(timer);
    return TRUE;
  }
  // The process ends when this returns: the program's own way out, which
  // ends the process from the main thread, has until the grace time to come.
  Sleep(StopGraceSeconds * 1000);
  ExitNow(signal);
}

constexpr std::array StopNumbers{HangUp, Interrupt, Terminate};

}  // namespace

std::span<const int> StopSignalNumbers() { return StopNumbers; }

void InstallStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int StopSignal() { return stopSignal.load(); }

void ThrowIfStopRequested() {
  if (const int signal = stopSignal.load(); signal != 0) throw StopRequested(signal);
}

int RegisterTemporaryFile(const char* path) {
  const std::wstring wide = WidePath(path);
  if (wide.size() >= TemporaryNameCapacity) return -1;
  for (size_t i = 0; i < TemporarySlots; ++i) {
    int expected = Free;
    if (!temporaries[i].state.compare_exchange_strong(expected, Filling)) continue;
    std::memcpy(temporaries[i].name, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    temporaries[i].state.store(Named);
    return static_cast<int>(i);
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot >= 0 && static_cast<size_t>(slot) < TemporarySlots) temporaries[slot].state.store(Free);
}

}  // namespace playqrt
