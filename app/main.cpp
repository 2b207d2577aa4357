#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "hostio/console_output.h"
#include "hostio/program_arguments.h"
#include "hostio/stop_signals.h"
#include "synth/render_kernels.h"

int main(int argc, char** argv) {
  // Before anything can wait or write: SIGINT, SIGTERM and SIGHUP (Ctrl+C
  // and closing the console on Windows) stop every mode through its
  // ordinary way out.
  playqrt::InstallStopSignals();
  // Console lines are UTF-8; a Windows console gets them as Unicode.
  playqrt::PrepareConsoleOutput();
  // A kernel set asked for with PLAYQRT_KERNELS that cannot be had: said
  // once, on standard error, before the best set plays.
  const std::string kernels = playqrt::DefaultKernelChoice().Message();
  if (!kernels.empty()) std::cerr << "playqrt: " << kernels << std::endl;
  const std::vector<std::string> args = playqrt::ProgramArguments(argc, argv);
  int code = playqrt::RunProgram(args, std::cout, std::cerr);
  std::cout.flush();
  playqrt::RestoreConsoleOutput();
  return code;
}
