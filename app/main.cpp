#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "hostio/stop_signals.h"
#include "synth/render_kernels.h"

int main(int argc, char** argv) {
  // Before anything can wait or write: SIGINT, SIGTERM and SIGHUP stop every
  // mode through its ordinary way out.
  playqrt::InstallStopSignals();
  // A kernel set asked for with PLAYQRT_KERNELS that cannot be had: said
  // once, on standard error, before the best set plays.
  const std::string kernels = playqrt::DefaultKernelChoice().Message();
  if (!kernels.empty()) std::cerr << "playqrt: " << kernels << std::endl;
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = playqrt::RunProgram(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
