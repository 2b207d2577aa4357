#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "hostio/console_output.h"

namespace playqrt {
namespace {

// The code page to give back; 0 while nothing was changed.
std::atomic<UINT> previousCodePage{0};

bool WritesToConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void PrepareConsoleOutput() {
  if (!WritesToConsole(STD_OUTPUT_HANDLE) && !WritesToConsole(STD_ERROR_HANDLE)) return;
  const UINT current = GetConsoleOutputCP();
  if (current == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  previousCodePage.store(current);
  std::atexit(RestoreConsoleOutput);
}

void RestoreConsoleOutput() {
  if (const UINT previous = previousCodePage.exchange(0); previous != 0) SetConsoleOutputCP(previous);
}

}  // namespace playqrt
