#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "hostio/stop_signals.h"

int main(int argc, char** argv) {
  // Before anything can wait or write: SIGINT, SIGTERM and SIGHUP stop every
  // mode through its ordinary way out.
  playqrt::InstallStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = playqrt::RunProgram(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
