/*
 * Chooses the run mode from the argument count alone, reading content only for a single "/?".
 */
#include "app/run_mode.h"

namespace playqrt {

RunMode SelectRunMode(const std::vector<std::string>& args) {
  switch (args.size()) {
    case 1: return args[0] == "/?" ? RunMode::Usage : RunMode::Play;
    case 2: return RunMode::Batch;
    default: return RunMode::Browser;
  }
}

}  // namespace playqrt
